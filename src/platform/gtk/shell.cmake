# The desktop shell on Linux: the kestrin-ui executable, a GTK 3 + WebKitGTK window over the
# platform-neutral shell (configuration, navigation policy, bridge wire format).
set(KESTRIN_SHELL_MAIN_DIR "${PROJECT_SOURCE_DIR}/src/main")
set(KESTRIN_PLATFORM_DIR "${PROJECT_SOURCE_DIR}/src/platform")
set(KESTRIN_GTK_DIR "${KESTRIN_PLATFORM_DIR}/gtk")

pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
find_package(Threads REQUIRED)

# Test-only features (WebDriver automation, the first-paint probe, console output, recorded external
# links) are compiled in only when KESTRIN_TEST_BUILD is on.
if(KESTRIN_TEST_BUILD)
  set(KESTRIN_TEST_BUILD_VALUE 1)
else()
  set(KESTRIN_TEST_BUILD_VALUE 0)
endif()

# Development builds only (never a release build): the window loads the interface from the Vite dev server
# on http://localhost:5173/ (see KESTRIN_DEV_SERVER in the top CMakeLists.txt).
if(KESTRIN_DEV_SERVER)
  set(KESTRIN_DEV_SERVER_VALUE 1)
else()
  set(KESTRIN_DEV_SERVER_VALUE 0)
endif()

# --- The default window icon: icons/32x32.rgba (made by icons/generate.sh) as a C++ array -------------
set(KESTRIN_ICON_RGBA "${PROJECT_SOURCE_DIR}/icons/32x32.rgba")
set(KESTRIN_ICON_CPP "${CMAKE_CURRENT_BINARY_DIR}/generated/default_window_icon.cpp")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KESTRIN_ICON_RGBA}")
file(READ "${KESTRIN_ICON_RGBA}" kestrin_icon_hex HEX)
string(LENGTH "${kestrin_icon_hex}" kestrin_icon_hex_length)
math(EXPR kestrin_icon_bytes "${kestrin_icon_hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," kestrin_icon_array "${kestrin_icon_hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " kestrin_icon_array "${kestrin_icon_array}")
set(kestrin_icon_source "// Generated from icons/32x32.rgba by src/platform/gtk/shell.cmake.
#include <cstddef>
#include <cstdint>

namespace kestrin::generated {
extern const std::uint8_t kDefaultIconRgba[] = {
    ${kestrin_icon_array}};
extern const std::size_t kDefaultIconRgbaSize = ${kestrin_icon_bytes};
}  // namespace kestrin::generated
")
set(kestrin_icon_old "")
if(EXISTS "${KESTRIN_ICON_CPP}")
  file(READ "${KESTRIN_ICON_CPP}" kestrin_icon_old)
endif()
if(NOT kestrin_icon_old STREQUAL kestrin_icon_source)
  file(WRITE "${KESTRIN_ICON_CPP}" "${kestrin_icon_source}")
endif()

# --- Platform-neutral shell: configuration, navigation policy, bridge wire format, test switches -------
add_library(kestrin_shell STATIC
  "${KESTRIN_SHELL_MAIN_DIR}/shell_config.cpp"
  "${KESTRIN_PLATFORM_DIR}/policy.cpp"
  "${KESTRIN_PLATFORM_DIR}/bridge_message.cpp"
  "${KESTRIN_PLATFORM_DIR}/test_switches.cpp"
  "${KESTRIN_PLATFORM_DIR}/first_paint.cpp"
  "${KESTRIN_PLATFORM_DIR}/rendering.cpp"
  "${KESTRIN_ICON_CPP}")
target_include_directories(kestrin_shell PUBLIC "${KESTRIN_SHELL_MAIN_DIR}" "${KESTRIN_PLATFORM_DIR}")
target_link_libraries(kestrin_shell PUBLIC nlohmann_json::nlohmann_json)
target_compile_definitions(kestrin_shell PRIVATE KESTRIN_DEV_SERVER=${KESTRIN_DEV_SERVER_VALUE})
target_compile_options(kestrin_shell PRIVATE -Wall -Wextra)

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

# --- The executable ------------------------------------------------------------------------------------
add_executable(kestrin-ui "${KESTRIN_SHELL_MAIN_DIR}/main.cpp")
target_link_libraries(kestrin-ui PRIVATE kestrin_gtk kestrin_shell kestrin_core kestrin_http Threads::Threads)
target_compile_definitions(kestrin-ui PRIVATE KESTRIN_TEST_BUILD=${KESTRIN_TEST_BUILD_VALUE}
  KESTRIN_DEV_SERVER=${KESTRIN_DEV_SERVER_VALUE})
target_compile_options(kestrin-ui PRIVATE -Wall -Wextra)

# --- The start-up benchmark's baseline: the smallest WebKitGTK program that shows a page the same way
# (built on demand by bench/startup/run.sh) -------------------------------------------------------------
add_executable(kestrin-startup-minimal EXCLUDE_FROM_ALL "${PROJECT_SOURCE_DIR}/bench/startup/minimal.cpp")
target_link_libraries(kestrin-startup-minimal PRIVATE kestrin_shell PkgConfig::WEBKIT)
target_compile_options(kestrin-startup-minimal PRIVATE -Wall -Wextra)

# --- Unit tests ----------------------------------------------------------------------------------------
if(BUILD_TESTING AND GTest_FOUND)
  add_executable(kestrin_shell_test
    "${KESTRIN_SHELL_MAIN_DIR}/shell_config_test.cpp"
    "${KESTRIN_PLATFORM_DIR}/policy_test.cpp"
    "${KESTRIN_PLATFORM_DIR}/bridge_message_test.cpp"
    "${KESTRIN_PLATFORM_DIR}/test_switches_test.cpp"
    "${KESTRIN_PLATFORM_DIR}/first_paint_test.cpp"
    "${KESTRIN_PLATFORM_DIR}/rendering_test.cpp")
  target_link_libraries(kestrin_shell_test PRIVATE kestrin_shell kestrin_core GTest::gtest_main)
  target_compile_definitions(kestrin_shell_test PRIVATE KESTRIN_DEV_SERVER=${KESTRIN_DEV_SERVER_VALUE})
  target_compile_options(kestrin_shell_test PRIVATE -Wall -Wextra)
  gtest_discover_tests(kestrin_shell_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)

  # Without a display, building the application fails: one message, exit status 101.
  add_test(NAME kestrin_ui.without_display_exits_101
    COMMAND sh -c "env -u DISPLAY -u WAYLAND_DISPLAY \"$0\" 2>\"$1\"; status=$?; cat \"$1\"; test $status -eq 101 && grep -q 'kestrin-ui: error while running the application: cannot open display' \"$1\""
      "$<TARGET_FILE:kestrin-ui>" "${CMAKE_CURRENT_BINARY_DIR}/without_display.stderr")
  set_tests_properties(kestrin_ui.without_display_exits_101 PROPERTIES TIMEOUT 30)
endif()
