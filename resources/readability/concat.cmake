# cmake -DOUTPUT=<file> -DINPUTS=<a;b;...> -P concat.cmake
# Joins the scripts into one file, each ending on a line of its own; the output is rewritten only
# when its content changes.
set(joined "")
foreach(input IN LISTS INPUTS)
  file(READ "${input}" part)
  string(APPEND joined "${part}\n;\n")
endforeach()
# The bundle is placed inside a <script> element of the extractor's shell page.
if(joined MATCHES "</[sS][cC][rR][iI][pP][tT]")
  message(FATAL_ERROR "${OUTPUT}: the bundle would close the shell page's script element early")
endif()
file(WRITE "${OUTPUT}.tmp" "${joined}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
