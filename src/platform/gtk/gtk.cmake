# kestrin_gtk: the window backend on Linux, GTK 3 + WebKitGTK.
set(KESTRIN_GTK_DIR "${CMAKE_CURRENT_LIST_DIR}")

pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
# The system keyring, where the keys of saved connections are kept.
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)

# --- The GTK backend -----------------------------------------------------------------------------------
add_library(kestrin_gtk STATIC
  "${KESTRIN_GTK_DIR}/backend.cpp"
  "${KESTRIN_GTK_DIR}/bridge.cpp"
  "${KESTRIN_GTK_DIR}/bridge_value.cpp"
  "${KESTRIN_GTK_DIR}/menu.cpp"
  "${KESTRIN_GTK_DIR}/navigation.cpp"
  "${KESTRIN_GTK_DIR}/save_dialog.cpp"
  "${KESTRIN_GTK_DIR}/scheme.cpp"
  "${KESTRIN_GTK_DIR}/secret_service.cpp"
  "${KESTRIN_GTK_DIR}/test_support.cpp")
target_link_libraries(kestrin_gtk PUBLIC kestrin_shell kestrin_core PkgConfig::WEBKIT PRIVATE PkgConfig::LIBSECRET)
target_compile_definitions(kestrin_gtk PRIVATE KESTRIN_TEST_BUILD=${KESTRIN_TEST_BUILD_VALUE}
  KESTRIN_DEV_SERVER=${KESTRIN_DEV_SERVER_VALUE})
target_compile_options(kestrin_gtk PRIVATE ${KESTRIN_WARNINGS})


# --- The large-reply benchmark (bench/native-fetch/large_reply.cpp): the native command and the bridge's
# script value against bare libcurl; optimised whatever the build type, like bench_native_fetch -----------
if(kestrin_http_servers_found)
  add_executable(bench_native_large_reply "${PROJECT_SOURCE_DIR}/bench/native-fetch/large_reply.cpp")
  target_link_libraries(bench_native_large_reply PRIVATE kestrin_gtk kestrin_core kestrin_http_bench
    PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto)
  target_include_directories(bench_native_large_reply PRIVATE "${KESTRIN_GTK_DIR}")
  target_compile_options(bench_native_large_reply PRIVATE ${KESTRIN_WARNINGS} "$<${kestrin_unoptimised}:-O2>")
endif()

# --- Unit tests ----------------------------------------------------------------------------------------
if(BUILD_TESTING AND GTest_FOUND)
  # The script value of a result (JavaScriptCore only, no display needed).
  add_executable(kestrin_gtk_test "${KESTRIN_GTK_DIR}/bridge_value_test.cpp")
  target_link_libraries(kestrin_gtk_test PRIVATE kestrin_gtk GTest::gtest_main)
  target_compile_options(kestrin_gtk_test PRIVATE ${KESTRIN_WARNINGS})
  gtest_discover_tests(kestrin_gtk_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)
endif()
