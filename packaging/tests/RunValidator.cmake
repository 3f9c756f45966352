# cmake -P RunValidator.cmake -- MODE PACKAGE PROGRAM [ARGS...]
# Runs a validator (looked up on PATH now) and fails when it fails. MODE "silent" also fails on any message it prints,
# MODE "status" judges by the exit status alone. A validator that is not installed fails the
# test with the Debian package that provides it.
set(_args "")
set(_seen_separator OFF)
math(EXPR _last "${CMAKE_ARGC} - 1")
foreach(i RANGE 1 ${_last})
  if(_seen_separator)
    list(APPEND _args "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(_seen_separator ON)
  endif()
endforeach()
list(POP_FRONT _args _mode _package _program)

find_program(_found ${_program})
if(NOT _found)
  message(FATAL_ERROR "validator ${_program} missing: install the Debian package ${_package}")
endif()
set(_program ${_found})
execute_process(COMMAND ${_program} ${_args}
                RESULT_VARIABLE _status OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
message("${_out}")
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "${_program} exited with ${_status}")
endif()
if(_mode STREQUAL "silent" AND NOT _out STREQUAL "")
  message(FATAL_ERROR "${_program} printed messages; it must print none")
endif()
