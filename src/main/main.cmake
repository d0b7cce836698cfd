# The kestrin-ui executable: start-up (main.cpp) over the core, the HTTP client, the shell and the
# platform's window backend.
set(KESTRIN_MAIN_DIR "${CMAKE_CURRENT_LIST_DIR}")

# --- The executable ------------------------------------------------------------------------------------
add_executable(kestrin-ui "${KESTRIN_MAIN_DIR}/main.cpp")
target_link_libraries(kestrin-ui PRIVATE kestrin_gtk kestrin_shell kestrin_core kestrin_http Threads::Threads)
target_compile_definitions(kestrin-ui PRIVATE KESTRIN_TEST_BUILD=${KESTRIN_TEST_BUILD_VALUE}
  KESTRIN_DEV_SERVER=${KESTRIN_DEV_SERVER_VALUE})
target_compile_options(kestrin-ui PRIVATE ${KESTRIN_WARNINGS})
# The platform's keyring (secret_service.hpp).
target_include_directories(kestrin-ui PRIVATE "${KESTRIN_GTK_DIR}")

# --- The start-up benchmark's baseline: the smallest WebKitGTK program that shows a page the same way
# (built on demand by bench/startup/run.sh) -------------------------------------------------------------
add_executable(kestrin-startup-minimal EXCLUDE_FROM_ALL "${PROJECT_SOURCE_DIR}/bench/startup/minimal.cpp")
target_link_libraries(kestrin-startup-minimal PRIVATE kestrin_shell PkgConfig::WEBKIT)
target_compile_options(kestrin-startup-minimal PRIVATE ${KESTRIN_WARNINGS})

if(BUILD_TESTING AND GTest_FOUND)
  # Without a display, building the application fails: one message, exit status 101.
  add_test(NAME kestrin_ui.without_display_exits_101
    COMMAND sh -c "env -u DISPLAY -u WAYLAND_DISPLAY \"$0\" 2>\"$1\"; status=$?; cat \"$1\"; test $status -eq 101 && grep -q 'kestrin-ui: error while running the application: cannot open display' \"$1\""
      "$<TARGET_FILE:kestrin-ui>" "${CMAKE_CURRENT_BINARY_DIR}/without_display.stderr")
  set_tests_properties(kestrin_ui.without_display_exits_101 PROPERTIES TIMEOUT 30)
endif()
