# Fails unless the shared object MODULE exports exactly PyInit_qev_lang.
# Usage: cmake -DNM=<nm> -DMODULE=<path> -P check_exports.cmake
execute_process(COMMAND "${NM}" -D --defined-only "${MODULE}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}: ${err}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(symbols "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND symbols "${name}")
endforeach()
if(NOT symbols STREQUAL "PyInit_qev_lang")
  message(FATAL_ERROR "${MODULE} must export only PyInit_qev_lang; it exports: ${symbols}")
endif()
message(STATUS "exports: ${symbols}")
