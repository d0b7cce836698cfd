# Build-machine tools: the asset embedder (library and embed_assets) that compiles the built interface into
# the program, and make_fixture_table, which renders a table from awkward fixture files for a test.
set(KESTRIN_TOOLS_DIR "${CMAKE_CURRENT_LIST_DIR}")

add_library(kestrin_asset_embedder STATIC "${KESTRIN_TOOLS_DIR}/asset_embedder.cpp")
target_include_directories(kestrin_asset_embedder PUBLIC "${KESTRIN_TOOLS_DIR}" "${KESTRIN_CORE_DIR}")
target_link_libraries(kestrin_asset_embedder PUBLIC PkgConfig::BROTLI)
target_compile_options(kestrin_asset_embedder PRIVATE ${KESTRIN_WARNINGS})

add_executable(embed_assets "${KESTRIN_TOOLS_DIR}/embed_assets.cpp")
target_link_libraries(embed_assets PRIVATE kestrin_asset_embedder)
target_compile_options(embed_assets PRIVATE ${KESTRIN_WARNINGS})
# A tool of the build, not a program to ship: keep it out of the top of the build tree.
set_target_properties(embed_assets PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/tools")

