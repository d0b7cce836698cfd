# kestrin_utf8: the one UTF-8 step, shared by the core and the native fetch (kestrin_http).
set(KESTRIN_UTF8_DIR "${CMAKE_CURRENT_LIST_DIR}")

add_library(kestrin_utf8 STATIC "${KESTRIN_UTF8_DIR}/utf8.cpp")
target_include_directories(kestrin_utf8 PUBLIC "${KESTRIN_UTF8_DIR}")
target_compile_features(kestrin_utf8 PUBLIC cxx_std_20)
target_compile_options(kestrin_utf8 PRIVATE -Wall -Wextra)
set_target_properties(kestrin_utf8 PROPERTIES POSITION_INDEPENDENT_CODE ON)


if(BUILD_TESTING AND GTest_FOUND)
  add_executable(kestrin_utf8_test "${KESTRIN_UTF8_DIR}/utf8_test.cpp")
  target_link_libraries(kestrin_utf8_test PRIVATE kestrin_utf8 GTest::gtest_main)
  target_compile_options(kestrin_utf8_test PRIVATE -Wall -Wextra)
  gtest_discover_tests(kestrin_utf8_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)
endif()
