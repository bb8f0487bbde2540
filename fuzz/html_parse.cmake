ls_fuzz_target(ls_fuzz_html_parse html_parse_fuzz.cpp LINK ls_core_html)
# Coverage and sanitizers inside the HTML layer itself, not only in the harness.
target_compile_options(ls_core_html PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
