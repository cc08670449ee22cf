# Compiles a source that includes HEADER against the include tree TREE alone, and checks
# that it fails for want of the header (EXPECTED forbidden) or compiles (EXPECTED allowed).
string(MAKE_C_IDENTIFIER "${TREE}_${HEADER}" name)
file(MAKE_DIRECTORY ${WORK})
set(probe ${WORK}/${name}.cc)
file(WRITE ${probe} "#include \"${HEADER}\"\n")
execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only -I${TREE} ${probe}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
string(REGEX MATCH "${HEADER}[^\n]*(No such file|not found)" missing "${out}")
if(EXPECTED STREQUAL "forbidden")
  if(status EQUAL 0)
    message(FATAL_ERROR "${HEADER} compiled from ${TREE}, which may not include it")
  elseif(NOT missing)
    message(FATAL_ERROR "${HEADER} failed from ${TREE}, but not for want of it:\n${out}")
  endif()
elseif(NOT status EQUAL 0)
  message(FATAL_ERROR "${HEADER} does not compile from ${TREE}, which may include it:\n${out}")
endif()
