# native_http_fetch over libcurl, with Mozilla's CA list compiled in.
#
# Targets:
#   kestrin_http            static library: HttpRuntime, native_http_fetch, to_json(NativeHttpResponse), with
#                           the release CA list (Mozilla's, plus KESTRIN_TEST_CA in a test build only)
#   kestrin_http_test       GoogleTest: the pure parts (URL, methods, headers, reason phrases, UTF-8, JSON)
#   native_http_fetch_test  GoogleTest against local servers (cpp-httplib, raw sockets), linked with a copy of
#                           the library whose CA list also holds a throw-away CA made at build time
#   http_ca_bundle_test     GoogleTest of kestrin_http's own CA list (and of KESTRIN_TEST_CA when set)
#   bench_native_fetch      the benchmark in bench/native-fetch (not a test), linked with an optimised copy
# The tests and the benchmark need cpp-httplib and the openssl command (scripts/install-deps.sh --test);
# without them they are left out and the library still builds.

find_package(Threads REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(PkgConfig REQUIRED)
# libidn2 (a dependency of Debian's libcurl4-openssl-dev) converts international host names to ASCII
# whatever the process locale; without it libcurl's own conversion is used, which needs a UTF-8 locale.
pkg_check_modules(KESTRIN_IDN2 QUIET IMPORTED_TARGET libidn2)

set(KESTRIN_HTTP_GENERATED "${CMAKE_CURRENT_BINARY_DIR}/http_generated")

# --- The embedded CA list ----------------------------------------------------------------------------------
# Mozilla's CA roots as Debian ships them (package ca-certificates), one PEM file per CA. Not
# /etc/ssl/certs/ca-certificates.crt: that is the machine's merged trust store and may hold local additions.
# Where that folder does not exist (macOS), KESTRIN_MOZILLA_CA_BUNDLE names Mozilla's list as one PEM file
# instead, by default Homebrew's (`brew install ca-certificates`, taken from curl.se's cacert.pem).
set(KESTRIN_MOZILLA_CA_DIR "/usr/share/ca-certificates/mozilla" CACHE PATH
  "Folder of Mozilla's CA certificates (*.crt, PEM) compiled into the native HTTP client")
file(GLOB KESTRIN_MOZILLA_CAS CONFIGURE_DEPENDS "${KESTRIN_MOZILLA_CA_DIR}/*.crt")
list(SORT KESTRIN_MOZILLA_CAS)
if(NOT KESTRIN_MOZILLA_CAS)
  find_file(KESTRIN_MOZILLA_CA_BUNDLE NAMES cert.pem cacert.pem
    PATHS /opt/homebrew/etc/ca-certificates /opt/homebrew/share/ca-certificates
          /usr/local/etc/ca-certificates /usr/local/share/ca-certificates
    NO_DEFAULT_PATH
    DOC "Mozilla's CA list as one PEM file, used when KESTRIN_MOZILLA_CA_DIR holds no *.crt")
  if(KESTRIN_MOZILLA_CA_BUNDLE)
    set(KESTRIN_MOZILLA_CAS "${KESTRIN_MOZILLA_CA_BUNDLE}")
  else()
    message(FATAL_ERROR "No CA certificates (*.crt) in KESTRIN_MOZILLA_CA_DIR=${KESTRIN_MOZILLA_CA_DIR} and no "
      "KESTRIN_MOZILLA_CA_BUNDLE: install Debian's ca-certificates package (or Homebrew's on macOS), or point "
      "one of the two at Mozilla's CA list")
  endif()
endif()

# Writes `output` (a C++ source defining kestrin::http::embedded_ca_bundle()) at build time from the PEM files
# given after it, in that order. The list goes through a file written at configure time, and only when it
# changes, so that a changed list (KESTRIN_TEST_CA set, then cleared) regenerates the source: a generator
# that only sees its inputs' times would keep a test CA that was dropped from the list.
function(kestrin_generate_ca_bundle output)
  set(inputs ${ARGN})
  set(list_file "${output}.inputs")
  list(JOIN inputs "\n" list_text)
  set(old_text "")
  if(EXISTS "${list_file}")
    file(READ "${list_file}" old_text)
  endif()
  if(NOT old_text STREQUAL "${list_text}\n")
    file(WRITE "${list_file}" "${list_text}\n")
  endif()
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" "-DOUTPUT=${output}" "-DLIST=${list_file}" -P "${KESTRIN_HTTP_DIR}/http_ca_bundle.cmake"
    DEPENDS ${inputs} "${list_file}" "${KESTRIN_HTTP_DIR}/http_ca_bundle.cmake"
    COMMENT "Embedding the CA list in ${output}"
    VERBATIM)
endfunction()

# TEST BUILDS ONLY: KESTRIN_TEST_CA (declared in the top CMakeLists, empty by default) names a PEM file whose
# certificates are appended to the embedded list, so that tests (e.g. the desktop end-to-end tests against
# the sandbox's HTTPS mode) can reach a local HTTPS server. A release build never sets it: its program
# trusts Mozilla's list and nothing else.
set(kestrin_release_cas ${KESTRIN_MOZILLA_CAS})
if(KESTRIN_TEST_CA AND NOT KESTRIN_TEST_BUILD)
  message(FATAL_ERROR "KESTRIN_TEST_CA is for test builds only: configure with -DKESTRIN_TEST_BUILD=ON, or leave it "
    "empty (a program for use trusts Mozilla's CA list and nothing else)")
endif()
if(KESTRIN_TEST_CA)
  if(NOT EXISTS "${KESTRIN_TEST_CA}")
    message(FATAL_ERROR "KESTRIN_TEST_CA=${KESTRIN_TEST_CA}: no such file")
  endif()
  message(STATUS "native fetch: TEST BUILD, trusting ${KESTRIN_TEST_CA} beside Mozilla's CA list")
  list(APPEND kestrin_release_cas "${KESTRIN_TEST_CA}")
endif()
kestrin_generate_ca_bundle("${KESTRIN_HTTP_GENERATED}/ca_bundle.cpp" ${kestrin_release_cas})

# --- The library -------------------------------------------------------------------------------------------
# The code, compiled once; each library below adds one CA list to it.
set(KESTRIN_HTTP_SOURCES
  "${KESTRIN_HTTP_DIR}/native_http_fetch.cpp"
  "${KESTRIN_HTTP_DIR}/records.cpp"
  "${KESTRIN_HTTP_DIR}/http_reason_phrase.cpp"
  "${KESTRIN_HTTP_DIR}/http_utf8.cpp"
  "${KESTRIN_HTTP_DIR}/http_text.cpp"
  "${KESTRIN_HTTP_DIR}/http_url.cpp"
  "${KESTRIN_HTTP_DIR}/http_proxy.cpp"
  "${KESTRIN_HTTP_DIR}/http_request.cpp"
  "${KESTRIN_HTTP_DIR}/http_response_head.cpp")

function(kestrin_http_code_library name)
  add_library(${name} OBJECT ${KESTRIN_HTTP_SOURCES})
  target_include_directories(${name} PUBLIC "${KESTRIN_HTTP_DIR}")
  target_link_libraries(${name} PUBLIC kestrin_utf8 CURL::libcurl nlohmann_json::nlohmann_json Threads::Threads)
  target_compile_features(${name} PUBLIC cxx_std_20)
  target_compile_options(${name} PRIVATE ${KESTRIN_WARNINGS})
  if(KESTRIN_IDN2_FOUND)
    target_compile_definitions(${name} PRIVATE KESTRIN_HAVE_IDN2=1)
    target_link_libraries(${name} PUBLIC PkgConfig::KESTRIN_IDN2)
  endif()
endfunction()

kestrin_http_code_library(kestrin_http_code)
add_library(kestrin_http STATIC "${KESTRIN_HTTP_GENERATED}/ca_bundle.cpp")
target_link_libraries(kestrin_http PUBLIC kestrin_http_code)

# --- Tests and benchmark -----------------------------------------------------------------------------------
pkg_check_modules(HTTPLIB QUIET IMPORTED_TARGET cpp-httplib)
find_package(OpenSSL QUIET)
find_program(KESTRIN_OPENSSL_PROGRAM openssl)
if(HTTPLIB_FOUND AND OpenSSL_FOUND)
  set(kestrin_http_servers_found TRUE)
else()
  set(kestrin_http_servers_found FALSE)
  message(STATUS "native fetch: cpp-httplib or OpenSSL not found; its server tests and benchmark are left out "
    "(scripts/install-deps.sh --test installs them)")
endif()

if(BUILD_TESTING AND GTest_FOUND)
  add_executable(kestrin_http_test "${KESTRIN_HTTP_DIR}/http_units_test.cpp")
  target_link_libraries(kestrin_http_test PRIVATE kestrin_http GTest::gtest_main)
  target_compile_options(kestrin_http_test PRIVATE ${KESTRIN_WARNINGS})
  gtest_discover_tests(kestrin_http_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)

  if(kestrin_http_servers_found AND KESTRIN_OPENSSL_PROGRAM)
    # A throw-away CA for the server tests, made at build time; only native_http_fetch_test trusts it.
    set(unit_ca "${KESTRIN_HTTP_GENERATED}/unit-test-ca.pem")
    set(unit_ca_key "${KESTRIN_HTTP_GENERATED}/unit-test-ca.key")
    add_custom_command(
      OUTPUT "${unit_ca}" "${unit_ca_key}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${KESTRIN_HTTP_GENERATED}"
      COMMAND "${KESTRIN_OPENSSL_PROGRAM}" req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes
        -keyout "${unit_ca_key}" -out "${unit_ca}" -days 3650 -subj "/CN=Kestrin native fetch unit-test CA"
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
      COMMENT "Making the unit-test CA"
      VERBATIM)
    kestrin_generate_ca_bundle("${KESTRIN_HTTP_GENERATED}/ca_bundle_unit_test.cpp" ${KESTRIN_MOZILLA_CAS} "${unit_ca}")
    add_library(kestrin_http_unit_test_ca STATIC "${KESTRIN_HTTP_GENERATED}/ca_bundle_unit_test.cpp")
    target_link_libraries(kestrin_http_unit_test_ca PUBLIC kestrin_http_code)

    add_executable(native_http_fetch_test "${KESTRIN_HTTP_DIR}/native_http_fetch_test.cpp")
    # kestrin_core: native_http_cancel is tested through the command handler with the real runtime.
    target_link_libraries(native_http_fetch_test PRIVATE
      kestrin_http_unit_test_ca kestrin_core PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto GTest::gtest_main)
    target_compile_options(native_http_fetch_test PRIVATE ${KESTRIN_WARNINGS})
    target_compile_definitions(native_http_fetch_test PRIVATE
      "KESTRIN_UNIT_CA=\"${unit_ca}\"" "KESTRIN_UNIT_CA_KEY=\"${unit_ca_key}\""
      "KESTRIN_OPENSSL_PROGRAM=\"${KESTRIN_OPENSSL_PROGRAM}\"")
    # Each test runs in a process of its own (gtest_discover_tests), so the proxy tests' environment
    # variables cannot reach another test.
    gtest_discover_tests(native_http_fetch_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 300 LABELS threads)

    add_executable(http_ca_bundle_test "${KESTRIN_HTTP_DIR}/http_ca_bundle_test.cpp")
    target_link_libraries(http_ca_bundle_test PRIVATE kestrin_http PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto
      GTest::gtest_main)
    target_compile_options(http_ca_bundle_test PRIVATE ${KESTRIN_WARNINGS})
    string(REPLACE ";" "|" mozilla_cas_joined "${KESTRIN_MOZILLA_CAS}")
    target_compile_definitions(http_ca_bundle_test PRIVATE
      "KESTRIN_MOZILLA_CAS=\"${mozilla_cas_joined}\"" "KESTRIN_TEST_CA_FILE=\"${KESTRIN_TEST_CA}\""
      "KESTRIN_OPENSSL_PROGRAM=\"${KESTRIN_OPENSSL_PROGRAM}\"")
    gtest_discover_tests(http_ca_bundle_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)
  endif()
endif()

# --- Fuzz harnesses of the parsers of server input (scripts/fuzz.sh; a clang tree of its own) ------------------
if(KESTRIN_FUZZ)
  kestrin_fuzz_instrument(kestrin_http_code)
  foreach(harness fuzz_response_head fuzz_url)
    kestrin_add_fuzz_harness(${harness} "${KESTRIN_HTTP_DIR}/fuzz/${harness}.cpp" kestrin_http)
  endforeach()
endif()

if(kestrin_http_servers_found)
  # The benchmark measures the runtime's design (one transfer thread, a handle per request) against bare
  # libcurl, which is always optimised code; so it links a copy of the library compiled with optimisation
  # whatever the build type (the Debug default would add the cost of unoptimised C++ to one side only).
  kestrin_http_code_library(kestrin_http_bench_code)
  set(kestrin_unoptimised "$<NOT:$<OR:$<CONFIG:Release>,$<CONFIG:RelWithDebInfo>,$<CONFIG:MinSizeRel>>>")
  target_compile_options(kestrin_http_bench_code PRIVATE "$<${kestrin_unoptimised}:-O2>")
  add_library(kestrin_http_bench STATIC "${KESTRIN_HTTP_GENERATED}/ca_bundle.cpp")
  target_link_libraries(kestrin_http_bench PUBLIC kestrin_http_bench_code)

  set(kestrin_bench_dir "${PROJECT_SOURCE_DIR}/bench/native-fetch")
  add_executable(bench_native_fetch "${kestrin_bench_dir}/main.cpp")
  target_link_libraries(bench_native_fetch PRIVATE kestrin_http_bench PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto)
  target_compile_options(bench_native_fetch PRIVATE ${KESTRIN_WARNINGS} "$<${kestrin_unoptimised}:-O2>")
  target_compile_definitions(bench_native_fetch PRIVATE "KESTRIN_BUILD_TYPE=\"${CMAKE_BUILD_TYPE}\"")
endif()
