# Install the library, its headers, a pkg-config file and a CMake package.
include(CMakePackageConfigHelpers)

# velt_append_if_built(LIST TARGET NAME [TARGET NAME ...]): appends each NAME
# whose TARGET this configuration builds.
function(velt_append_if_built list)
  set(items ${${list}})
  while(ARGN)
    list(POP_FRONT ARGN target name)
    if(TARGET ${target})
      list(APPEND items ${name})
    endif()
  endwhile()
  set(${list} ${items} PARENT_SCOPE)
endfunction()

set(VELT_INSTALL_TARGETS veltcsl)
velt_append_if_built(VELT_INSTALL_TARGETS veltsim veltsim veltboard veltboard)
# Components, one Debian package each (cmake/package.cmake):
#   runtime      the shared libraries, their versioned files
#   development  headers, the unversioned .so links, pkg-config and CMake
#                package files, the static archive where built
#   veltctl      the command-line tool
install(TARGETS ${VELT_INSTALL_TARGETS} EXPORT veltcslTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/velt DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT development FILES_MATCHING PATTERN "*.h")
install(FILES ${VELT_GEN_DIR}/include/velt/regs.h ${VELT_GEN_DIR}/include/velt/presets.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velt
  COMPONENT development)
# The register catalogue, for tools and bindings: the register map as JSON.
# Runtime, beside the libraries, since bindings read it to drive a chip.
install(FILES ${VELT_GEN_DIR}/registers.json DESTINATION ${CMAKE_INSTALL_DATADIR}/veltcsl COMPONENT runtime)

# What a static libveltsim brings into its users' links: zlib (kept chips)
# and librt (shm_open on older C libraries), found again by the CMake package
# and named by the pkg-config file for --static.
set(VELT_FIND_ZLIB OFF)
set(VELT_SIM_PRIVATE_LIBS "")
if(TARGET veltsim)
  get_target_property(sim_type veltsim TYPE)
  get_target_property(sim_links veltsim LINK_LIBRARIES)
  if("ZLIB::ZLIB" IN_LIST sim_links)
    string(APPEND VELT_SIM_PRIVATE_LIBS " -lz")
    if(sim_type STREQUAL STATIC_LIBRARY)
      set(VELT_FIND_ZLIB ON)
    endif()
  endif()
  if(VELT_LIBRT)
    string(APPEND VELT_SIM_PRIVATE_LIBS " -lrt")
  endif()
endif()

set(VELT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/veltcsl)
install(EXPORT veltcslTargets NAMESPACE velt:: DESTINATION ${VELT_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/veltcslConfig.cmake.in
  ${CMAKE_BINARY_DIR}/veltcslConfig.cmake INSTALL_DESTINATION ${VELT_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/veltcslConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/veltcslConfig.cmake ${CMAKE_BINARY_DIR}/veltcslConfigVersion.cmake
  DESTINATION ${VELT_CMAKE_DIR} COMPONENT development)

# The .pc files find the prefix from their own place, so --prefix at install time works.
file(RELATIVE_PATH VELT_PC_UP /x/${CMAKE_INSTALL_LIBDIR}/pkgconfig /x)
set(VELT_PC_PREFIX "\${pcfiledir}/${VELT_PC_UP}")
set(VELT_PC_FILES veltcsl veltsim)
velt_append_if_built(VELT_PC_FILES veltboard veltboard)
foreach(pc ${VELT_PC_FILES})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${CMAKE_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT development)
endforeach()
