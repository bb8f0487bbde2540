# Shared compile settings and the helpers that turn a folder into a target.
add_library(ls_settings INTERFACE)
target_compile_options(ls_settings INTERFACE -Wall -Wextra)
if(LS_WERROR)
  target_compile_options(ls_settings INTERFACE -Werror)
endif()
target_include_directories(ls_settings INTERFACE ${PROJECT_SOURCE_DIR})

set(ls_sanitizers "")
if(LS_ASAN)
  list(APPEND ls_sanitizers address)
endif()
if(LS_UBSAN)
  list(APPEND ls_sanitizers undefined)
endif()
if(ls_sanitizers)
  list(JOIN ls_sanitizers "," ls_sanitizer_list)
  add_compile_options(-fsanitize=${ls_sanitizer_list} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${ls_sanitizer_list})
endif()

# Libraries compile their files a batch at a time too: most of each file's compile is the same
# headers (Qt, the standard library), which took most of a cold build on two cores. The files
# listed keep a translation unit of their own, as their file-local helpers share a name with
# another file's in the same batch.
set(ls_files_compiled_alone
  app/ai/ask_ai_message_list.cpp
  app/sanctuary/reader_sanctuary_views.cpp
  core/html/selector.cpp
  core/importtiming/import_timing_outcome.cpp
  core/knowledge/knowledge_search.cpp
  core/knowledge/obsidian_markdown.cpp
  core/storage/article_store_import.cpp
  core/storage/imported_html_resanitization.cpp
  core/storage/note_store.cpp
  core/storage/reading_session_store.cpp
  import/images/article_image_cache.cpp
)
function(ls_unity_library_build target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # GCC takes the batched files for headers and warns of every coroutine frame that holds a
  # file-local type.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  foreach(src ${ARGN})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${src})
    if(relative IN_LIST ls_files_compiled_alone)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# ls_module(<target> [DIR <folder>] [EXCLUDE <files>...] [LINK <libs>...])
# A static library of every .cpp below the folder (the current one by default) but the excluded.
function(ls_module target)
  cmake_parse_arguments(M "" "DIR" "LINK;EXCLUDE" ${ARGN})
  if(NOT M_DIR)
    set(M_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${M_DIR}/*.cpp)
  if(M_EXCLUDE)
    list(REMOVE_ITEM srcs ${M_EXCLUDE})
  endif()
  if(srcs)
    add_library(${target} STATIC ${srcs})
    ls_unity_library_build(${target} ${srcs})
    target_link_libraries(${target} PUBLIC ls_settings ${M_LINK})
  else()
    # Headers only, for now.
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ls_settings ${M_LINK})
  endif()
endfunction()

# Test binaries compile their files a batch at a time: each of them parses the same heavy headers
# (GoogleTest, Qt) and instantiates the same templates, which took most of a build on two cores.
function(ls_unity_test_build target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # Tests name only the fields a case is about in designated initializers; GCC would warn of
  # every other one.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-missing-field-initializers>)
  # Under the sanitizers the tests' own code (GoogleTest's macros, unrolled by the hundred) took
  # twice as long to compile optimised; the code they test keeps the build's optimisation.
  if(LS_ASAN OR LS_UBSAN)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# ls_test(<target> DIR <folder> [LINK <libs>...] [QT])
# One GoogleTest binary of every .cpp below the folder; each test is its own ctest entry.
function(ls_test target)
  cmake_parse_arguments(T "QT" "DIR" "LINK;LABELS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${T_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs})
  ls_unity_test_build(${target})
  target_link_libraries(${target} PRIVATE ls_settings ls_test_support ${T_LINK} GTest::gmock GTest::gtest)
  if(T_QT)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/qt_main.cpp)
    target_link_libraries(${target} PRIVATE Qt6::Widgets)
  else()
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
  endif()
  set(props "")
  if(T_QT)
    set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --no-sandbox")
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props} LABELS "${T_LABELS}")
endfunction()
