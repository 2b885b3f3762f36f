# cmake -DHOST=prog -DARGS=a|b|c -DEXPECTED=text -P expect_output.cmake
# Runs HOST with ARGS ('|'-separated) and requires its standard output to be
# EXPECTED followed by one line end.
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND ${HOST} ${args} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "${EXPECTED}\n")
  message(FATAL_ERROR "exit ${rc}, output [${out}], expected [${EXPECTED}]")
endif()
