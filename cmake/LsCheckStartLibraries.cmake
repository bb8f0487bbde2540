# Fails when a program loads the web engine's libraries at its start: they take longer to load
# than the window takes to show, so the app loads them with its web engine parts, on first use.
# cmake -DREADELF=<readelf> -DPROGRAM=<program> -P LsCheckStartLibraries.cmake
execute_process(COMMAND ${READELF} -d ${PROGRAM} OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "Shared library: \\[[^]]*(WebEngine|ls_webengine)[^]]*\\]" loaded "${dynamic}")
if(loaded)
  message(FATAL_ERROR "${PROGRAM} loads at its start: ${loaded}")
endif()
