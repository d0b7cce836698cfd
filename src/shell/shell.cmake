# kestrin_shell: the platform-neutral shell — the configuration (identity, window, origin), the seam to the
# window backends (backend.hpp), the navigation policy, the bridge's wire format, the test switches, the
# first-paint probe, the rendering choice, the reply bodies kept for the page and the default window icon.
set(KESTRIN_SHELL_DIR "${CMAKE_CURRENT_LIST_DIR}")

# --- The default window icon: icons/32x32.rgba (made by icons/generate.sh) as a C++ array -------------
set(KESTRIN_ICON_RGBA "${PROJECT_SOURCE_DIR}/icons/32x32.rgba")
set(KESTRIN_ICON_CPP "${CMAKE_CURRENT_BINARY_DIR}/generated/default_window_icon.cpp")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KESTRIN_ICON_RGBA}")
file(READ "${KESTRIN_ICON_RGBA}" kestrin_icon_hex HEX)
string(LENGTH "${kestrin_icon_hex}" kestrin_icon_hex_length)
math(EXPR kestrin_icon_bytes "${kestrin_icon_hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," kestrin_icon_array "${kestrin_icon_hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " kestrin_icon_array "${kestrin_icon_array}")
set(kestrin_icon_source "// Generated from icons/32x32.rgba by src/shell/shell.cmake.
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
  "${KESTRIN_SHELL_DIR}/shell_config.cpp"
  "${KESTRIN_SHELL_DIR}/policy.cpp"
  "${KESTRIN_SHELL_DIR}/bridge_message.cpp"
  "${KESTRIN_SHELL_DIR}/test_switches.cpp"
  "${KESTRIN_SHELL_DIR}/first_paint.cpp"
  "${KESTRIN_SHELL_DIR}/rendering.cpp"
  "${KESTRIN_SHELL_DIR}/reply_bodies.cpp"
  "${KESTRIN_SHELL_DIR}/stopped_page.cpp"
  "${KESTRIN_ICON_CPP}")
target_include_directories(kestrin_shell PUBLIC "${KESTRIN_SHELL_DIR}")
# backend.hpp names the core's command types.
target_link_libraries(kestrin_shell PUBLIC kestrin_core nlohmann_json::nlohmann_json)
# The version of CMake's project() is the one version number: it feeds the shell's identity here, and
# scripts/build.sh keeps package.json's in step with it.
target_compile_definitions(kestrin_shell PRIVATE KESTRIN_DEV_SERVER=${KESTRIN_DEV_SERVER_VALUE}
  KESTRIN_VERSION="${PROJECT_VERSION}")
target_compile_options(kestrin_shell PRIVATE ${KESTRIN_WARNINGS})

# --- Unit tests ----------------------------------------------------------------------------------------
if(BUILD_TESTING AND GTest_FOUND)
  add_executable(kestrin_shell_test
    "${KESTRIN_SHELL_DIR}/shell_config_test.cpp"
    "${KESTRIN_SHELL_DIR}/policy_test.cpp"
    "${KESTRIN_SHELL_DIR}/bridge_message_test.cpp"
    "${KESTRIN_SHELL_DIR}/test_switches_test.cpp"
    "${KESTRIN_SHELL_DIR}/first_paint_test.cpp"
    "${KESTRIN_SHELL_DIR}/rendering_test.cpp"
    "${KESTRIN_SHELL_DIR}/reply_bodies_test.cpp")
  target_link_libraries(kestrin_shell_test PRIVATE kestrin_shell kestrin_core GTest::gtest_main)
  target_compile_definitions(kestrin_shell_test PRIVATE KESTRIN_DEV_SERVER=${KESTRIN_DEV_SERVER_VALUE})
  target_compile_options(kestrin_shell_test PRIVATE ${KESTRIN_WARNINGS})
  gtest_discover_tests(kestrin_shell_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)

endif()
