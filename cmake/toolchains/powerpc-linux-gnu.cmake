# 32-bit big-endian PowerPC Linux, the shipped host of the library, with
# Debian's cross compiler (g++-powerpc-linux-gnu). Programs built for it run
# on the build machine under qemu-ppc (qemu-user); CTest and the test
# discovery start them through CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR powerpc)

set(VELT_PPC_TRIPLE powerpc-linux-gnu)
set(CMAKE_C_COMPILER ${VELT_PPC_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VELT_PPC_TRIPLE}-g++)

# The cross toolchain's target root: the target's C library, loader and
# libstdc++. qemu-ppc looks up the target's loader and libraries there first.
set(VELT_PPC_SYSROOT /usr/${VELT_PPC_TRIPLE} CACHE PATH "target root of the cross toolchain")
set(CMAKE_FIND_ROOT_PATH ${VELT_PPC_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)   # build tools (python3, nm) come from the build machine
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VELT_QEMU_PPC NAMES qemu-ppc qemu-ppc-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VELT_QEMU_PPC} -L ${VELT_PPC_SYSROOT})

# 32-bit PowerPC Linux runs with 4 KiB pages.
set(VELT_TARGET_PAGE_SIZE 4096 CACHE STRING "page size of the target, for segment alignment")
