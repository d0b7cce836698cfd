# kestrin_utf8: the one UTF-8 step, shared by the core and the native fetch (kestrin_http).
set(KESTRIN_UTF8_DIR "${CMAKE_CURRENT_LIST_DIR}")

add_library(kestrin_utf8 STATIC "${KESTRIN_UTF8_DIR}/utf8.cpp")
target_include_directories(kestrin_utf8 PUBLIC "${KESTRIN_UTF8_DIR}")
target_compile_features(kestrin_utf8 PUBLIC cxx_std_20)
target_compile_options(kestrin_utf8 PRIVATE ${KESTRIN_WARNINGS})

if(BUILD_TESTING AND GTest_FOUND)
  add_executable(kestrin_utf8_test "${KESTRIN_UTF8_DIR}/utf8_test.cpp")
  target_link_libraries(kestrin_utf8_test PRIVATE kestrin_utf8 GTest::gtest_main)
  target_compile_options(kestrin_utf8_test PRIVATE ${KESTRIN_WARNINGS})
  gtest_discover_tests(kestrin_utf8_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)
endif()

# The decoder of reply bodies, fuzzed (scripts/fuzz.sh; a clang tree of its own).
if(KESTRIN_FUZZ)
  kestrin_fuzz_instrument(kestrin_utf8)
  kestrin_add_fuzz_harness(fuzz_utf8 "${KESTRIN_UTF8_DIR}/fuzz/fuzz_utf8.cpp" kestrin_utf8)
endif()
