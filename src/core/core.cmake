# The platform-neutral core of the shell (kestrin_core): the embedded asset table and lookup_asset, the
# argument reader and the command dispatcher, and the worker pool the command tasks run on.

# --- The built interface, as the files to embed ------------------------------------------------------
if(NOT EXISTS "${KESTRIN_UI_DIR}/index.html")
  message(FATAL_ERROR
    "The built interface is missing: ${KESTRIN_UI_DIR}/index.html does not exist.\n"
    "Build it first with `npx vite build --config ui/vite.config.ts` (scripts/build.sh does this), "
    "or point KESTRIN_UI_DIR at a built interface.")
endif()
# CONFIGURE_DEPENDS: a file added to or removed from the interface re-runs this step at build time.
file(GLOB_RECURSE KESTRIN_UI_FILES CONFIGURE_DEPENDS LIST_DIRECTORIES false
  RELATIVE "${KESTRIN_UI_DIR}" "${KESTRIN_UI_DIR}/*")
list(SORT KESTRIN_UI_FILES)
set(KESTRIN_UI_INPUTS "")
foreach(file IN LISTS KESTRIN_UI_FILES)
  list(APPEND KESTRIN_UI_INPUTS "${KESTRIN_UI_DIR}/${file}")
endforeach()

# The list the tool reads; rewritten only when it changes, so that configuring alone does not re-embed.
set(KESTRIN_UI_LIST "${CMAKE_CURRENT_BINARY_DIR}/kestrin_ui_files.txt")
list(JOIN KESTRIN_UI_FILES "\n" kestrin_ui_list_text)
set(kestrin_ui_list_old "")
if(EXISTS "${KESTRIN_UI_LIST}")
  file(READ "${KESTRIN_UI_LIST}" kestrin_ui_list_old)
endif()
if(NOT kestrin_ui_list_old STREQUAL "${kestrin_ui_list_text}\n")
  file(WRITE "${KESTRIN_UI_LIST}" "${kestrin_ui_list_text}\n")
endif()

set(KESTRIN_ASSET_TABLE_CPP "${CMAKE_CURRENT_BINARY_DIR}/generated/asset_table.cpp")
add_custom_command(
  OUTPUT "${KESTRIN_ASSET_TABLE_CPP}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/generated"
  COMMAND embed_assets --root "${KESTRIN_UI_DIR}" --list "${KESTRIN_UI_LIST}" --out "${KESTRIN_ASSET_TABLE_CPP}"
  DEPENDS embed_assets "${KESTRIN_UI_LIST}" ${KESTRIN_UI_INPUTS}
  COMMENT "Embedding the built interface (${KESTRIN_UI_DIR}, Brotli)"
  VERBATIM)

# --- The core library --------------------------------------------------------------------------------
add_library(kestrin_core STATIC
  "${KESTRIN_CORE_DIR}/assets.cpp"
  "${KESTRIN_CORE_DIR}/mime.cpp"
  "${KESTRIN_CORE_DIR}/worker_pool.cpp"
  "${KESTRIN_CORE_DIR}/commands.cpp"
  "${KESTRIN_CORE_DIR}/request_argument.cpp"
  "${KESTRIN_CORE_DIR}/save_file.cpp"
  "${KESTRIN_CORE_DIR}/secret_commands.cpp"
  "${KESTRIN_ASSET_TABLE_CPP}")
# records.hpp (the bridge records) lives with the HTTP client that fills them.
target_include_directories(kestrin_core PUBLIC "${KESTRIN_CORE_DIR}" "${KESTRIN_HTTP_DIR}")
find_package(Threads REQUIRED)
target_link_libraries(kestrin_core PUBLIC kestrin_utf8 nlohmann_json::nlohmann_json PkgConfig::BROTLI Threads::Threads)
target_compile_options(kestrin_core PRIVATE ${KESTRIN_WARNINGS})
# commands.cpp serialises results with to_json (records.cpp in kestrin_http): a program that dispatches
# commands links kestrin_http too. Everything else here links without it, which is why the argument
# reader (request_argument.cpp) is a file apart from the dispatcher.

# --- Unit tests ----------------------------------------------------------------------------------------
if(BUILD_TESTING AND GTest_FOUND)
  # lookup_asset, MIME types and the embedder, over small tables and the real generated one.
  add_executable(kestrin_core_assets_test
    "${KESTRIN_CORE_DIR}/assets_test.cpp"
    "${KESTRIN_CORE_DIR}/mime_test.cpp"
        "${KESTRIN_CORE_DIR}/embed_assets_test.cpp")
  target_link_libraries(kestrin_core_assets_test PRIVATE kestrin_core kestrin_asset_embedder GTest::gtest_main)
  target_compile_definitions(kestrin_core_assets_test PRIVATE
    KESTRIN_UI_DIR="${KESTRIN_UI_DIR}"
    KESTRIN_EMBED_ASSETS="$<TARGET_FILE:embed_assets>")
  add_dependencies(kestrin_core_assets_test embed_assets)

  # The generated source compiled: a table rendered from awkward fixture files takes the place of the real
  # one in this test (its asset_table() is linked first, so the library's is never pulled in).
  add_executable(make_fixture_table "${KESTRIN_TOOLS_DIR}/make_fixture_table.cpp")
  target_link_libraries(make_fixture_table PRIVATE kestrin_asset_embedder)
  target_compile_options(make_fixture_table PRIVATE ${KESTRIN_WARNINGS})
  set_target_properties(make_fixture_table PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/tools")
  set(KESTRIN_FIXTURE_TABLE_CPP "${CMAKE_CURRENT_BINARY_DIR}/generated/fixture_table.cpp")
  add_custom_command(
    OUTPUT "${KESTRIN_FIXTURE_TABLE_CPP}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/generated"
    COMMAND make_fixture_table "${KESTRIN_FIXTURE_TABLE_CPP}"
    DEPENDS make_fixture_table
    VERBATIM)
  add_executable(kestrin_core_generated_table_test
    "${KESTRIN_CORE_DIR}/generated_table_test.cpp" "${KESTRIN_FIXTURE_TABLE_CPP}")
  target_link_libraries(kestrin_core_generated_table_test PRIVATE kestrin_core kestrin_asset_embedder GTest::gtest_main)

  # The argument reader and the worker pool.
  add_executable(kestrin_core_commands_test
    "${KESTRIN_CORE_DIR}/request_argument_test.cpp"
    "${KESTRIN_CORE_DIR}/worker_pool_test.cpp")
  target_link_libraries(kestrin_core_commands_test PRIVATE kestrin_core GTest::gtest_main)

  # The dispatcher, with fake fetches and dialogs, and the file saving; to_json comes from the HTTP part (kestrin_http, http.cmake).
  add_executable(kestrin_core_dispatch_test "${KESTRIN_CORE_DIR}/commands_test.cpp"
    "${KESTRIN_CORE_DIR}/save_file_test.cpp")
  target_link_libraries(kestrin_core_dispatch_test PRIVATE kestrin_core kestrin_http GTest::gtest_main)

  foreach(test_target kestrin_core_assets_test kestrin_core_generated_table_test)
    target_compile_options(${test_target} PRIVATE ${KESTRIN_WARNINGS})
    gtest_discover_tests(${test_target} DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
  endforeach()
  # The label "threads" marks the tests that also run under ThreadSanitizer (build/tsan).
  foreach(test_target kestrin_core_commands_test kestrin_core_dispatch_test)
    target_compile_options(${test_target} PRIVATE ${KESTRIN_WARNINGS})
    gtest_discover_tests(${test_target} DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120 LABELS threads)
  endforeach()
endif()

# --- Fuzz harnesses (a separate build tree configured with clang; see scripts/fuzz.sh) ----------------
if(KESTRIN_FUZZ)
  kestrin_fuzz_instrument(kestrin_core)
  target_link_options(kestrin_core INTERFACE -fsanitize=address,undefined)
  foreach(harness fuzz_lookup_asset fuzz_request_argument)
    kestrin_add_fuzz_harness(${harness} "${KESTRIN_CORE_DIR}/fuzz/${harness}.cpp" kestrin_core kestrin_asset_embedder)
  endforeach()
endif()
