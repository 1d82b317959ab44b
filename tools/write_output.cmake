# Runs TOOL with the list ARGS and writes what it prints to OUT.
get_filename_component(dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
execute_process(COMMAND ${TOOL} ${ARGS} OUTPUT_FILE ${OUT}.part RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUT}.part)
  message(FATAL_ERROR "${TOOL} ${ARGS}: exit ${rc}")
endif()
file(RENAME ${OUT}.part ${OUT})
