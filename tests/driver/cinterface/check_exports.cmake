# The driver library's dynamic symbols must be exactly the names of its version script.
# Run with -DLIBRARY=<the .so> -DMAP=<the version script> -DNM=<nm>.
execute_process(COMMAND ${NM} -D --defined-only --format=posix ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(exported)
foreach(line IN LISTS lines)
  string(REGEX REPLACE " .*" "" name "${line}")
  string(REGEX REPLACE "@.*" "" name "${name}")
  list(APPEND exported ${name})
endforeach()
list(SORT exported)

file(READ ${MAP} script)
string(REGEX REPLACE "/\\*[^*]*\\*+([^/*][^*]*\\*+)*/" "" script "${script}")
string(REGEX MATCH "global:([^}]*)local:" globals "${script}")
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" listed "${CMAKE_MATCH_1}")
list(SORT listed)

if(NOT exported STREQUAL listed)
  message(FATAL_ERROR "exports differ from the version script\n  exported: ${exported}\n  listed:   ${listed}")
endif()
message(STATUS "exports match the version script: ${exported}")
