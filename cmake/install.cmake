# What `cmake --install` and the CPack archives put in place: the header,
# the library (on Windows the DLL, its import library and the .def file), the
# Fortran module source, the table program, a CMake package and a pkg-config
# file.  The pkg-config file and the CMake package locate themselves, so an
# unpacked archive works wherever it lands.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/kt38if)

install(TARGETS kt38if EXPORT kt38ifTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/kt38if.h interfaces/fortran/kt38if.f90
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  install(FILES src/kt38if.def ${KT38IF_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(TARGETS kt38if-table RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(EXPORT kt38ifTargets NAMESPACE kt38if:: DESTINATION ${package_dir})
configure_package_config_file(cmake/kt38ifConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kt38ifConfig.cmake
  INSTALL_DESTINATION ${package_dir}
  PATH_VARS CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kt38ifConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kt38ifConfig.cmake
  ${PROJECT_BINARY_DIR}/kt38ifConfigVersion.cmake
  DESTINATION ${package_dir})

configure_file(cmake/kt38if.pc.in ${PROJECT_BINARY_DIR}/kt38if.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kt38if.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(WIN32)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME})
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_PACKAGE_NAME kt38if)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME kt38if-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
include(CPack)
