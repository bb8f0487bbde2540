# Fails when an include points up the layers. A folder may include its own layer and the layers
# below it, never one above; every C++ file under the layers' top folders must sit in a layer, so
# that a new folder cannot slip past the check. A feature's folder never includes another
# feature's: what two features share sits in app/services or app/ui, and the composition root
# (app/shell) connects them. Nor does a feature name the whole service object (ServiceGraph,
# AppServices): it reaches the services through an interface of its own, which app/shell builds.
# docs/ARCHITECTURE.md explains the layers.
#
# cmake -DROOT=<checkout> [-DCOMPILE_COMMANDS=<build>/compile_commands.json] -P LsCheckLayers.cmake
#
# An include is looked up as the compiler would: beside the including file, from the checkout,
# then in the checkout's folders that the compile commands name with -I (the QML modules' headers
# are included by file name through such folders). Includes found nowhere in the checkout
# (system headers, generated files) are not checked.

# The layers, bottom to top; the folders of one line form one layer.
set(ls_layers
  "bridge-protocol"
  "core"
  "import"
  "app/ui app/secrets"
  "app/services"
  "app/webengine app/extraction app/capture app/library app/reader app/ai app/notes app/sanctuary app/search app/settings app/importsetup app/onboarding"
  "app/shell"
  "screenshots"
  "entry bridge-host")

# The features: of the same layer, yet none includes another (app/webengine, beside them, is the
# web engine's plumbing that extraction, capture and the reader share).
set(ls_features app/ai app/extraction app/capture app/importsetup app/library app/notes app/onboarding
  app/reader app/sanctuary app/search app/settings)
if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<checkout> [-DCOMPILE_COMMANDS=<file>] -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

# Folder -> layer index, and the top folders to walk.
set(ls_folders "")
set(ls_tops "")
set(index 0)
foreach(line IN LISTS ls_layers)
  separate_arguments(folders UNIX_COMMAND "${line}")
  foreach(folder IN LISTS folders)
    set(ls_layer_of_${folder} ${index})
    list(APPEND ls_folders ${folder})
    string(REGEX REPLACE "/.*" "" top "${folder}")
    list(APPEND ls_tops ${top})
  endforeach()
  math(EXPR index "${index} + 1")
endforeach()
list(REMOVE_DUPLICATES ls_tops)

# The layer of a path relative to ROOT; -1 outside every layer.
function(ls_layer_of path out)
  set(result -1)
  foreach(folder IN LISTS ls_folders)
    string(LENGTH "${folder}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(head STREQUAL "${folder}/")
      set(result ${ls_layer_of_${folder}})
      break()
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The feature folder of a path relative to ROOT; empty outside the features.
function(ls_feature_of path out)
  set(result "")
  foreach(folder IN LISTS ls_features)
    string(LENGTH "${folder}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(head STREQUAL "${folder}/")
      set(result ${folder})
      break()
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The checkout's folders that the compile commands search (-I), in the order first named.
set(ls_include_dirs "")
if(COMPILE_COMMANDS AND EXISTS "${COMPILE_COMMANDS}")
  file(READ "${COMPILE_COMMANDS}" commands)
  string(REGEX MATCHALL "-I[^ \"]+" flags "${commands}")
  list(REMOVE_DUPLICATES flags)
  foreach(flag IN LISTS flags)
    string(SUBSTRING "${flag}" 2 -1 dir)
    cmake_path(IS_PREFIX ROOT "${dir}" NORMALIZE inside)
    if(inside AND IS_DIRECTORY "${dir}")
      file(RELATIVE_PATH rel "${ROOT}" "${dir}")
      ls_layer_of("${rel}/" dir_layer)
      # Build folders inside the checkout hold generated files only.
      if(dir_layer GREATER_EQUAL 0 OR rel STREQUAL "")
        list(APPEND ls_include_dirs "${dir}")
      endif()
    endif()
  endforeach()
endif()

set(problems "")
foreach(top IN LISTS ls_tops)
  file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/${top}/*.h" "${ROOT}/${top}/*.hpp" "${ROOT}/${top}/*.cpp")
  list(SORT sources)
  foreach(source IN LISTS sources)
    ls_layer_of("${source}" layer)
    ls_feature_of("${source}" feature)
    if(layer LESS 0)
      list(APPEND problems "${source} is in no layer: add its folder to the list in cmake/LsCheckLayers.cmake")
      continue()
    endif()
    if(feature)
      file(STRINGS "${ROOT}/${source}" named REGEX "(^|[^A-Za-z0-9_])(ServiceGraph|AppServices)([^A-Za-z0-9_]|$)")
      if(named)
        list(APPEND problems "${source} names ServiceGraph or AppServices: give the feature an interface of its own, built in app/shell")
      endif()
    endif()
    get_filename_component(here "${ROOT}/${source}" DIRECTORY)
    file(STRINGS "${ROOT}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" included "${line}")
      # <...> is not looked up beside the including file.
      set(dirs "${ROOT}" ${ls_include_dirs})
      if(line MATCHES "include[ \t]*\"")
        list(PREPEND dirs "${here}")
      endif()
      set(found "")
      foreach(dir IN LISTS dirs)
        cmake_path(APPEND dir "${included}" OUTPUT_VARIABLE candidate)
        cmake_path(NORMAL_PATH candidate)
        if(EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
          set(found "${candidate}")
          break()
        endif()
      endforeach()
      if(NOT found)
        continue()
      endif()
      cmake_path(IS_PREFIX ROOT "${found}" NORMALIZE inside)
      if(NOT inside)
        continue()
      endif()
      file(RELATIVE_PATH target "${ROOT}" "${found}")
      ls_layer_of("${target}" target_layer)
      if(target_layer GREATER layer)
        list(APPEND problems "${source} includes ${target}, a layer above it")
      elseif(feature)
        ls_feature_of("${target}" target_feature)
        if(target_feature AND NOT target_feature STREQUAL feature)
          list(APPEND problems "${source} includes ${target}, another feature's: move what they share to app/services or app/ui")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  foreach(problem IN LISTS problems)
    message(NOTICE "${problem}")
  endforeach()
  list(LENGTH problems count)
  message(FATAL_ERROR "${count} include(s) against the layers (cmake/LsCheckLayers.cmake)")
endif()
message(STATUS "every include points down the layers, and no feature includes another")
