# Makes the API reference into WORK with every Doxygen warning an error:
# an undocumented public name or a broken doc comment fails.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/Doxyfile "@INCLUDE = ${DOXYFILE}\nOUTPUT_DIRECTORY = ${WORK}\nWARN_AS_ERROR = FAIL_ON_WARNINGS\n")
execute_process(COMMAND ${DOXYGEN} ${WORK}/Doxyfile RESULT_VARIABLE rc ERROR_VARIABLE warnings)
if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "the API reference has warnings (doxygen exit ${rc}):\n${warnings}")
endif()
