# Applications outside the source tree, built and run against an installed
# tree alone, through find_package and through pkg-config, and the installed
# veltctl run from its prefix as a user runs it.
#   BUILD_DIR  install this build tree into WORK_DIR/prefix first, or
#   PREFIX     use a tree already there (an unpacked package's usr/)
#   WERROR     ON: the consumers' warnings are errors
#   DEPENDENCY_HINTS  where the tree's own dependencies are, for find_package
#              ("|"-separated -D options: a static libveltsim's zlib)
#   SYSTEM_LIBDIR  the tree's libraries are where the loader looks itself
#              once it is installed (a package for /usr): the tool has no
#              run path, and is run here with this directory on the loader's
#              path in place of the system's
file(REMOVE_RECURSE ${WORK_DIR})
if(BUILD_DIR)
  set(PREFIX ${WORK_DIR}/prefix)
endif()
# Nothing may come from a library path of the caller's environment.
unset(ENV{LD_LIBRARY_PATH})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}")
  endif()
endfunction()

if(BUILD_DIR)
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})
endif()
file(GLOB_RECURSE pcfile ${PREFIX}/*/veltcsl.pc)
if(NOT pcfile)
  message(FATAL_ERROR "no veltcsl.pc under ${PREFIX}")
endif()
get_filename_component(pcdir ${pcfile} DIRECTORY)
get_filename_component(libdir ${pcdir} DIRECTORY)

# find_package sees the tree and none of the system's prefixes.
string(REPLACE "|" ";" hints "${DEPENDENCY_HINTS}")
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${CMAKE_GENERATOR}
    -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_BUILD_RPATH=${libdir} ${hints})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/consumer_c)
run(${WORK_DIR}/build/consumer_sim)
string(RANDOM LENGTH 12 chip)
run(${WORK_DIR}/build/consumer_board ${WORK_DIR}/window-cmake consumer-${chip})

# pkg-config reads the tree's .pc files and no others.
set(ENV{PKG_CONFIG_LIBDIR} ${pcdir})
unset(ENV{PKG_CONFIG_PATH})
set(warnings -Wall -Wextra -Wpedantic)
if(WERROR)
  list(APPEND warnings -Werror)
endif()
function(build_with_pkg_config source output)
  execute_process(COMMAND pkg-config --cflags --libs ${ARGN} OUTPUT_VARIABLE flags
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config does not know ${ARGN}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run(cc -std=c99 ${warnings} ${SOURCE_DIR}/${source} ${flags} -Wl,-rpath,${libdir} -o ${WORK_DIR}/${output})
endfunction()
build_with_pkg_config(host.c consumer_pc veltcsl)
run(${WORK_DIR}/consumer_pc)
# The board platform: built with pkg-config veltcsl veltboard alone.
build_with_pkg_config(board.c consumer_board_pc veltcsl veltboard)
run(${WORK_DIR}/consumer_board_pc ${WORK_DIR}/window-pc consumer-pc-${chip})

# The installed tool finds its libraries through its own run path, or where a
# package put them.
if(SYSTEM_LIBDIR)
  set(ENV{LD_LIBRARY_PATH} ${SYSTEM_LIBDIR})
endif()
if(EXISTS ${PREFIX}/bin/veltctl)
  run(${PREFIX}/bin/veltctl up OUTPUT_FILE ${WORK_DIR}/veltctl-up.txt)
elseif(EXPECT_VELTCTL)
  message(FATAL_ERROR "no veltctl under ${PREFIX}/bin")
endif()
