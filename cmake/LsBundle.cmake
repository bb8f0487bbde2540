# The build lays out a bundle-shaped folder, <display name>.app/Contents/{MacOS,Helpers,Resources},
# so that resource look-ups and the helper path work as they do in an installed app.
if(LS_CHANNEL STREQUAL "release")
  set(LS_BUNDLE_IDENTIFIER "com.orvesk.tindrel")
  set(LS_DISPLAY_NAME "栖铃")
elseif(LS_CHANNEL STREQUAL "beta")
  set(LS_BUNDLE_IDENTIFIER "com.orvesk.larkspan.beta")
  set(LS_DISPLAY_NAME "栖铃 测试版")
elseif(LS_CHANNEL STREQUAL "dev")
  set(LS_BUNDLE_IDENTIFIER "com.orvesk.larkspan")
  set(LS_DISPLAY_NAME "栖铃 开发版")
else()
  message(FATAL_ERROR "LS_CHANNEL must be dev, beta or release, not '${LS_CHANNEL}'")
endif()

set(LS_BUNDLE_DIR "${CMAKE_BINARY_DIR}/bundle/${LS_DISPLAY_NAME}.app")
set(LS_BUNDLE_CONTENTS "${LS_BUNDLE_DIR}/Contents")
file(MAKE_DIRECTORY "${LS_BUNDLE_CONTENTS}/MacOS" "${LS_BUNDLE_CONTENTS}/Helpers" "${LS_BUNDLE_CONTENTS}/Resources")

execute_process(COMMAND git rev-parse HEAD
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  OUTPUT_VARIABLE LS_SOURCE_REVISION OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT LS_SOURCE_REVISION)
  set(LS_SOURCE_REVISION "unknown")
endif()

function(ls_xml_escape out value)
  string(REPLACE "&" "&amp;" value "${value}")
  string(REPLACE "<" "&lt;" value "${value}")
  string(REPLACE ">" "&gt;" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
foreach(v LS_DISPLAY_NAME LS_UPDATE_FEED_URL LS_UPDATE_PUBLIC_KEY LS_WEB_STORE_ITEM_ID LS_WEB_STORE_URL
          LS_ARTIFACT_CHANNEL LS_BUILD_NUMBER LS_SOURCE_REVISION)
  ls_xml_escape(${v}_XML "${${v}}")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/resources/Info.plist.in "${LS_BUNDLE_CONTENTS}/Info.plist" @ONLY)

# ls_place_in_bundle(<target> MacOS|Helpers)
function(ls_place_in_bundle target folder)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${LS_BUNDLE_CONTENTS}/${folder}")
endfunction()

# ls_bundle_resource(<source> <name under Resources>): copied at build time.
add_custom_target(ls_bundle_resources ALL)
function(ls_bundle_resource source name)
  set(dest "${LS_BUNDLE_CONTENTS}/Resources/${name}")
  add_custom_command(OUTPUT "${dest}"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${source}" "${dest}"
    DEPENDS "${source}" VERBATIM)
  string(MAKE_C_IDENTIFIER "res_${name}" res_target)
  add_custom_target(${res_target} DEPENDS "${dest}")
  add_dependencies(ls_bundle_resources ${res_target})
endfunction()
