# Debian packages from the install components (cpack -G DEB in the build tree):
#   libveltcsl0     runtime: the shared libraries and the register catalogue (JSON)
#   libveltcsl-dev  development: headers, .so links, pkg-config and CMake files
#   veltctl         the command-line tool
#   python3-velt    python: the velt package (described in python/)
set(CPACK_PACKAGE_NAME veltcsl)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "veltcsl project")
set(CPACK_GENERATOR DEB)
# Packages carry stripped programs and libraries, as Debian ships them.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(VELT_PACKAGE_MAINTAINER "veltcsl project" CACHE STRING
    "Maintainer field of the Debian packages")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VELT_PACKAGE_MAINTAINER})

set(CPACK_COMPONENTS_ALL runtime development)
velt_append_if_built(CPACK_COMPONENTS_ALL veltctl veltctl veltpy python)

# Dependencies on Debian's libraries come from dpkg-shlibdeps; it finds the
# project's own libraries in the build tree, and the exact version of the
# runtime package is stated here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "")
foreach(lib ${VELT_INSTALL_TARGETS})
  get_target_property(dir ${lib} BINARY_DIR)
  list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${dir})
endforeach()
# The runtime package says which sonames it provides, and runs ldconfig.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(VELT_RUNTIME_DEPENDS "libveltcsl0 (= ${CPACK_PACKAGE_VERSION})")
# A component's CPACK_COMPONENT_<NAME>_DEPENDS becomes that dependency too.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libveltcsl0)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "Chip support library for the VELT codec chip
libveltcsl drives the VELT codec chip from the host processor through the
host's platform functions; libveltsim is a simulated chip and libveltboard
the board host platform for Linux.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libveltcsl-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS ${VELT_RUNTIME_DEPENDS})
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "Chip support library for the VELT codec chip (development files)
Headers, pkg-config files (veltcsl, veltsim, veltboard) and the CMake
package veltcsl (velt::csl, velt::sim, velt::board).")

set(CPACK_DEBIAN_VELTCTL_PACKAGE_NAME veltctl)
set(CPACK_DEBIAN_VELTCTL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_VELTCTL_PACKAGE_DEPENDS ${VELT_RUNTIME_DEPENDS})
set(CPACK_COMPONENT_VELTCTL_DESCRIPTION
    "Command-line tool for the VELT codec chip
veltctl brings a VELT chip up, reports and changes its ports, streams and
registers, and draws its OSD text, on a board or on the simulated chip.")

include(CPack)
