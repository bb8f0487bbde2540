# Writes what a program must keep and export for the web engine parts' library: the app's symbols
# the library leaves undefined. <OUT>.ld names them as undefined for the linker (so that it takes
# them from the static libraries), <OUT>.list exports them.
# cmake -DNM=<nm> -DLIBRARY=<library> -DOUT=<prefix> -P LsWebEngineImports.cmake
execute_process(COMMAND ${NM} -D --undefined-only ${LIBRARY} OUTPUT_VARIABLE undefined COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[^ \n]*N[KVRO]*2ls[0-9][^ \n]*" symbols "${undefined}")
list(REMOVE_DUPLICATES symbols)
list(SORT symbols)
list(JOIN symbols " " spaced)
list(JOIN symbols ";\n  " listed)
file(WRITE ${OUT}.ld.new "EXTERN(${spaced})\n")
file(WRITE ${OUT}.list.new "{\n  ${listed};\n};\n")
foreach(ext ld list)
  file(COPY_FILE ${OUT}.${ext}.new ${OUT}.${ext} ONLY_IF_DIFFERENT)
  file(REMOVE ${OUT}.${ext}.new)
endforeach()
