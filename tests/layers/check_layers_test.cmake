# The layer check (cmake/LsCheckLayers.cmake) over small checkouts of its own: each case writes a
# few files, runs the check and compares its verdict and report.
# cmake -DCHECK=<LsCheckLayers.cmake> -DWORK=<empty folder> -P check_layers_test.cmake

set(failures 0)

# layer_case(<name> PASS|FAIL <expected report or "">
#   FILES <path> <content> [<path> <content>...] [INCLUDE_DIRS <folder>...])
function(layer_case name verdict expected)
  cmake_parse_arguments(C "" "" "FILES;INCLUDE_DIRS" ${ARGN})
  set(root "${WORK}/${name}")
  file(REMOVE_RECURSE "${root}")
  list(LENGTH C_FILES count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET C_FILES ${i} path)
    list(GET C_FILES ${j} content)
    file(WRITE "${root}/${path}" "${content}\n")
  endforeach()
  set(commands "[\n")
  foreach(dir IN LISTS C_INCLUDE_DIRS)
    string(APPEND commands "{\"command\": \"c++ -I${root}/${dir} -I${root} -c x.cpp\", \"file\": \"x.cpp\"},\n")
  endforeach()
  string(APPEND commands "{}]\n")
  file(WRITE "${WORK}/${name}.json" "${commands}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DCOMPILE_COMMANDS=${WORK}/${name}.json -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(verdict STREQUAL "PASS")
    set(ok FALSE)
    if(result EQUAL 0)
      set(ok TRUE)
    endif()
  else()
    set(ok FALSE)
    if(NOT result EQUAL 0)
      string(FIND "${output}" "${expected}" at)
      if(at GREATER_EQUAL 0)
        set(ok TRUE)
      endif()
    endif()
  endif()
  if(NOT ok)
    message(NOTICE "${name}: expected ${verdict} ${expected}\n  got exit ${result}:\n${output}")
    math(EXPR n "${failures} + 1")
    set(failures ${n} PARENT_SCOPE)
  endif()
endfunction()

layer_case(includes_down_and_beside PASS ""
  FILES
    "core/text/text.h" "#pragma once"
    "app/services/graph.h" "#pragma once\n#include \"core/text/text.h\""
    "app/ui/markdown.h" "#pragma once"
    "app/webengine/page.h" "#pragma once"
    "app/extraction/extractor.cpp" "#include \"app/webengine/page.h\""
    "app/shell/root.cpp" "#include \"app/ai/panel.h\"\n#include \"app/reader/pane.h\"\nPanelServices panelServicesOf(AppServices& services) { return {} }"
    "app/reader/pane.h" "#pragma once"
    "app/ai/panel.cpp" "#include \"app/ai/panel.h\"\n#include \"app/ui/markdown.h\"\n#include \"app/services/graph.h\"\n#include <vector>"
    "app/ai/panel.h" "#pragma once\n#include \"panel_parts.h\""
    "app/ai/panel_parts.h" "#pragma once\n// Not the service object: AppServicesNotes, MyServiceGraph.")

layer_case(includes_up FAIL "core/ai/usage.cpp includes app/services/graph.h, a layer above it"
  FILES
    "app/services/graph.h" "#pragma once"
    "core/ai/usage.cpp" "#include \"app/services/graph.h\"")

layer_case(includes_up_by_file_name FAIL "app/services/jobs.cpp includes app/shell/window_state.h, a layer above it"
  FILES
    "app/shell/window_state.h" "#pragma once"
    "app/services/jobs.cpp" "#include \"window_state.h\""
  INCLUDE_DIRS app/shell)

layer_case(includes_up_by_relative_path FAIL "import/wechat/page.h includes app/extraction/article.h, a layer above it"
  FILES
    "app/extraction/article.h" "#pragma once"
    "import/wechat/page.h" "  #  include \"../../app/extraction/article.h\"  // the result type")

layer_case(includes_up_in_angle_brackets FAIL "core/ai/usage.h includes app/services/graph.h, a layer above it"
  FILES
    "app/services/graph.h" "#pragma once"
    "core/ai/usage.h" "#include <string>\n#include <app/services/graph.h>")

# Features share one layer but never include each other, however the include is spelled.
layer_case(includes_another_feature FAIL "app/notes/drawer.cpp includes app/reader/pane.h, another feature's"
  FILES
    "app/reader/pane.h" "#pragma once"
    "app/notes/drawer.cpp" "#include \"app/reader/pane.h\"")

layer_case(includes_another_feature_by_file_name FAIL "app/sanctuary/round.cpp includes app/reader/pane.h, another feature's"
  FILES
    "app/reader/pane.h" "#pragma once"
    "app/sanctuary/round.cpp" "#include \"pane.h\""
  INCLUDE_DIRS app/reader)

layer_case(includes_another_feature_by_relative_path FAIL "app/ai/transcript.h includes app/notes/markdown.h, another feature's"
  FILES
    "app/notes/markdown.h" "#pragma once"
    "app/ai/transcript.h" "#include \"../notes/markdown.h\"")

# A feature reaches the services through an interface of its own, never the whole service object.
layer_case(feature_names_the_service_object FAIL "app/notes/drawer.h names ServiceGraph or AppServices"
  FILES
    "app/notes/drawer.h" "#pragma once\nDrawer(const ServiceGraph& graph)")

layer_case(folder_in_no_layer FAIL "app/newfeature/model.cpp is in no layer"
  FILES
    "app/newfeature/model.cpp" "#include <string>")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
