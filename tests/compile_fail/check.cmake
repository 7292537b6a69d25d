# Compiles case CASE of SOURCE (cmake -P, with COMPILER, INCLUDE, SOURCE and
# CASE set). Case 0 must compile. Any other case must fail on the line of the
# case marked "refused: <regex>", with a diagnostic that <regex> matches.
execute_process(
  COMMAND ${COMPILER} -std=c++20 -fsyntax-only -I${INCLUDE} -DQEV_CASE=${CASE} ${SOURCE}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)

if(CASE EQUAL 0)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the legal forms (case 0) do not compile:\n${out}")
  endif()
  return()
endif()

# The case's lines: from its "#elif QEV_CASE == N" to the next directive.
file(STRINGS ${SOURCE} lines)
set(number 0)
set(inside FALSE)
set(line "")
set(expected "")
foreach(text IN LISTS lines)
  math(EXPR number "${number} + 1")
  if(text MATCHES "^#(elif|if) QEV_CASE == ([0-9]+)$")
    if(CMAKE_MATCH_2 EQUAL CASE)
      set(inside TRUE)
    else()
      set(inside FALSE)
    endif()
  elseif(text MATCHES "^#endif")
    set(inside FALSE)
  elseif(inside AND text MATCHES "// refused: (.*)$")
    set(line ${number})
    set(expected "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(line STREQUAL "")
  message(FATAL_ERROR "case ${CASE} has no line marked \"refused:\"")
endif()

if(status EQUAL 0)
  message(FATAL_ERROR "case ${CASE} compiled; line ${line} should have been refused")
endif()
get_filename_component(name ${SOURCE} NAME)
# The refusal is an error on the marked line whose text the expression matches.
string(REGEX MATCHALL "${name}:${line}:[0-9]+: error: [^\n]*" errors "${out}")
if(NOT errors)
  message(FATAL_ERROR "case ${CASE}: no error on line ${line}:\n${out}")
endif()
foreach(error IN LISTS errors)
  if(error MATCHES "${expected}")
    message(STATUS "case ${CASE}: refused on line ${line}: ${error}")
    return()
  endif()
endforeach()
message(FATAL_ERROR "case ${CASE}: no error on line ${line} matches \"${expected}\":\n${out}")
