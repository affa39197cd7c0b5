# Installation: the ilbm tool, the module and the stand-in kernel, the host-interface headers,
# a CMake package and a pkg-config file for programs that host the module, the manual page,
# and the C library for applications (libilbm, its header and its own pkg-config file);
# `cpack -G DEB` packs the same files as a Debian package. Native Linux only.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ILBM_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/ilbm)
set(ILBM_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/ilbm)
set(ILBM_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# No installed file names a folder of the machine that built it: the debugging information and
# any file name the compiler writes are relative to the source and build folders.
foreach(target ilbmobjects ilbmflt ilbmkernel ilbm ilbmlib)
  if(TARGET ${target})
    target_compile_options(${target} PRIVATE
      -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
  endif()
endforeach()

# The module and the tool find the libraries they need relative to their own place, wherever
# the prefix is.
set_target_properties(ilbmflt PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ilbmflt ilbmkernel EXPORT ilbmTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${ILBM_INSTALL_INCLUDEDIR})
if(TARGET ilbm)
  file(RELATIVE_PATH tool_to_libraries /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
  set_target_properties(ilbm PROPERTIES INSTALL_RPATH "$ORIGIN/${tool_to_libraries}")
  target_compile_definitions(ilbm PRIVATE ILBM_TOOL_TO_MODULE="${tool_to_libraries}")
  install(TARGETS ilbm RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  configure_file(${PROJECT_SOURCE_DIR}/host/ilbm.1.in ${PROJECT_BINARY_DIR}/ilbm.1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/ilbm.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The C library for applications: beside the module, which it loads from its own folder, with
# its one header as include/ilbm/ilbm.h (the pkg-config file and the CMake target give
# include/ilbm, so programs include <ilbm.h>).
if(TARGET ilbmlib)
  set_target_properties(ilbmlib PROPERTIES INSTALL_RPATH "$ORIGIN")
  target_include_directories(ilbmlib INTERFACE $<INSTALL_INTERFACE:${ILBM_INSTALL_INCLUDEDIR}>)
  install(TARGETS ilbmlib EXPORT ilbmTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/lib/include/ilbm.h DESTINATION ${ILBM_INSTALL_INCLUDEDIR})
endif()

# The host interface: the records, result codes and exports of the module and the kernel
# operations it imports (abi/, all that a host program includes), and the stand-in kernel's
# host-side extras and fault-injection controls (kernel/).
file(GLOB abi_headers ${PROJECT_SOURCE_DIR}/abi/*.h)
install(FILES ${abi_headers} DESTINATION ${ILBM_INSTALL_INCLUDEDIR}/abi)
install(FILES ${PROJECT_SOURCE_DIR}/kernel/kernel_api.h ${PROJECT_SOURCE_DIR}/kernel/kernel_faults.h
  DESTINATION ${ILBM_INSTALL_INCLUDEDIR}/kernel)

# The licence and the change log, where a distribution looks for them.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# find_package(ilbm) gives ilbm::ilbmflt (the module, to be loaded at run time from
# $<TARGET_FILE:ilbm::ilbmflt>), ilbm::ilbmkernel (the kernel, to be linked) and, where the
# tool is built, ilbm::ilbm (the C library for applications).
install(EXPORT ilbmTargets NAMESPACE ilbm:: DESTINATION ${ILBM_INSTALL_CMAKEDIR})
file(WRITE ${PROJECT_BINARY_DIR}/ilbmConfig.cmake
  "include(\"\${CMAKE_CURRENT_LIST_DIR}/ilbmTargets.cmake\")\n")
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ilbmConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ilbmConfig.cmake ${PROJECT_BINARY_DIR}/ilbmConfigVersion.cmake
  DESTINATION ${ILBM_INSTALL_CMAKEDIR})

# pkg-config finds the prefix from the file's own place, so the file moves with the prefix.
file(RELATIVE_PATH pkgconfig_to_prefix /${ILBM_INSTALL_PKGCONFIGDIR} /)
configure_file(${PROJECT_SOURCE_DIR}/cmake/ilbm.pc.in ${PROJECT_BINARY_DIR}/ilbm.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/ilbm.pc DESTINATION ${ILBM_INSTALL_PKGCONFIGDIR})
# The library's own: pkg-config --cflags --libs ilbm-lib.
if(TARGET ilbmlib)
  configure_file(${PROJECT_SOURCE_DIR}/lib/ilbm-lib.pc.in ${PROJECT_BINARY_DIR}/ilbm-lib.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/ilbm-lib.pc DESTINATION ${ILBM_INSTALL_PKGCONFIGDIR})
endif()

set(CPACK_PACKAGE_NAME ilbm)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "IFF interleaved bitmap (ILBM) filter module, imaging kernel and the ilbm tool")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "ILBM filter module developers")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_GENERATOR DEB)
include(CPack)
