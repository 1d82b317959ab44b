# Install the build tree into a fresh prefix, then build and run applications
# against it through find_package and through pkg-config.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${CMAKE_GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_RPATH=${prefix}/lib)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/consumer_c)
run(${WORK_DIR}/build/consumer_sim)
string(RANDOM LENGTH 12 chip)
run(${WORK_DIR}/build/consumer_board ${WORK_DIR}/window-cmake consumer-${chip})

file(GLOB_RECURSE pcfile ${prefix}/*/veltcsl.pc)
get_filename_component(pcdir ${pcfile} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pcdir})
execute_process(COMMAND pkg-config --cflags --libs veltcsl OUTPUT_VARIABLE flags
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know veltcsl")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
run(cc -std=c99 -Wall -Werror ${SOURCE_DIR}/host.c ${flags} -Wl,-rpath,${pcdir}/.. -o ${WORK_DIR}/consumer_pc)
run(${WORK_DIR}/consumer_pc)

# The board platform: built with pkg-config veltcsl veltboard alone.
execute_process(COMMAND pkg-config --cflags --libs veltcsl veltboard OUTPUT_VARIABLE flags
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know veltboard")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
run(cc -std=c99 -Wall -Wextra -Wpedantic -Werror ${SOURCE_DIR}/board.c ${flags} -Wl,-rpath,${pcdir}/..
    -o ${WORK_DIR}/consumer_board_pc)
run(${WORK_DIR}/consumer_board_pc ${WORK_DIR}/window-pc consumer-pc-${chip})
