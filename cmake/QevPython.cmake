# Finds every CPython >= 3.12 that has its development headers, without
# relying on FindPython (which picks one interpreter). Candidates, in order:
#   - QEV_PYTHON_EXECUTABLES, when set (then nothing else is searched);
#   - pyenv installs: $PYENV_ROOT/versions/*/bin/python3 and ~/.pyenv/versions/*;
#   - python3.N and python3 on PATH.
# One interpreter is kept per version key ("3.12", "3.13", "3.13t" for a
# free-threaded build); the first candidate found for a key wins.
#
# Sets QEV_PYTHON_KEYS (list of keys) and, for each key K:
#   QEV_PYTHON_<K>_EXECUTABLE, _INCLUDE, _EXT_SUFFIX, _VERSION

set(QEV_PYTHON_MIN_MINOR 12)

function(_qev_python_candidates out)
    set(candidates "")
    if(QEV_PYTHON_EXECUTABLES)
        set(${out} ${QEV_PYTHON_EXECUTABLES} PARENT_SCOPE)
        return()
    endif()
    set(roots "")
    if(DEFINED ENV{PYENV_ROOT} AND NOT "$ENV{PYENV_ROOT}" STREQUAL "")
        list(APPEND roots "$ENV{PYENV_ROOT}")
    endif()
    if(DEFINED ENV{HOME})
        list(APPEND roots "$ENV{HOME}/.pyenv")
    endif()
    foreach(root IN LISTS roots)
        file(GLOB found LIST_DIRECTORIES false "${root}/versions/*/bin/python3")
        list(SORT found COMPARE NATURAL)
        list(APPEND candidates ${found})
    endforeach()
    foreach(minor RANGE 30 ${QEV_PYTHON_MIN_MINOR} -1)
        find_program(exe NAMES python3.${minor} NO_CACHE)
        if(exe)
            list(APPEND candidates "${exe}")
        endif()
        unset(exe)
    endforeach()
    find_program(exe NAMES python3 NO_CACHE)
    if(exe)
        list(APPEND candidates "${exe}")
    endif()
    list(REMOVE_DUPLICATES candidates)
    set(${out} ${candidates} PARENT_SCOPE)
endfunction()

function(qev_find_pythons)
    _qev_python_candidates(candidates)
    set(keys "")
    set(seen_executables "")
    set(rejected "")
    foreach(candidate IN LISTS candidates)
        execute_process(
            COMMAND "${candidate}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/python_info.py"
            RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_QUIET TIMEOUT 60)
        if(NOT rc EQUAL 0)
            list(APPEND rejected "${candidate} (does not run)")
            continue()
        endif()
        string(REPLACE "\n" ";" lines "${out}")
        foreach(line IN LISTS lines)
            if(line MATCHES "^([a-z_]+)=(.*)$")
                set(info_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
            endif()
        endforeach()
        if(NOT info_implementation STREQUAL "cpython")
            list(APPEND rejected "${candidate} (${info_implementation}, not CPython)")
        elseif(NOT info_major EQUAL 3 OR info_minor LESS QEV_PYTHON_MIN_MINOR)
            list(APPEND rejected
                 "${candidate} (${info_version}, older than 3.${QEV_PYTHON_MIN_MINOR})")
        elseif(NOT info_has_header OR info_ext_suffix STREQUAL "")
            list(APPEND rejected "${candidate} (${info_version}, no Python.h in '${info_include}')")
        elseif(info_executable IN_LIST seen_executables OR info_key IN_LIST keys)
            # Same interpreter under another name, or a version already taken.
        else()
            list(APPEND keys "${info_key}")
            list(APPEND seen_executables "${info_executable}")
            set(QEV_PYTHON_${info_key}_EXECUTABLE "${info_executable}" PARENT_SCOPE)
            set(QEV_PYTHON_${info_key}_INCLUDE "${info_include}" PARENT_SCOPE)
            set(QEV_PYTHON_${info_key}_EXT_SUFFIX "${info_ext_suffix}" PARENT_SCOPE)
            set(QEV_PYTHON_${info_key}_VERSION "${info_version}" PARENT_SCOPE)
        endif()
        foreach(var implementation version major minor key executable include has_header ext_suffix)
            unset(info_${var})
        endforeach()
    endforeach()
    set(QEV_PYTHON_KEYS ${keys} PARENT_SCOPE)
    set(QEV_PYTHON_REJECTED ${rejected} PARENT_SCOPE)
endfunction()
