# kestrin_gtk: the window backend on Linux, GTK 3 + WebKitGTK.
set(KESTRIN_GTK_DIR "${CMAKE_CURRENT_LIST_DIR}")

pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)

# --- The GTK backend -----------------------------------------------------------------------------------
add_library(kestrin_gtk STATIC
  "${KESTRIN_GTK_DIR}/backend.cpp"
  "${KESTRIN_GTK_DIR}/bridge.cpp"
  "${KESTRIN_GTK_DIR}/menu.cpp"
  "${KESTRIN_GTK_DIR}/navigation.cpp"
  "${KESTRIN_GTK_DIR}/scheme.cpp"
  "${KESTRIN_GTK_DIR}/test_support.cpp")
target_link_libraries(kestrin_gtk PUBLIC kestrin_shell kestrin_core PkgConfig::WEBKIT)
target_compile_definitions(kestrin_gtk PRIVATE KESTRIN_TEST_BUILD=${KESTRIN_TEST_BUILD_VALUE}
  KESTRIN_DEV_SERVER=${KESTRIN_DEV_SERVER_VALUE})
target_compile_options(kestrin_gtk PRIVATE -Wall -Wextra)

