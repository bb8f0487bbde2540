# The Markdown block parser and the inline renderer live in the app but are plain C++.
ls_fuzz_target(ls_fuzz_markdown_blocks markdown_blocks_fuzz.cpp LINK ls_core_net ls_core_text)
target_sources(ls_fuzz_markdown_blocks PRIVATE ${PROJECT_SOURCE_DIR}/app/ui/markdown_block_parser.cpp
  ${PROJECT_SOURCE_DIR}/app/ui/markdown_inline.cpp ${PROJECT_SOURCE_DIR}/app/ui/external_link_policy.cpp)
