# What `cmake --install` and the CPack archives put in place: the header,
# the library (on Windows the DLL, its import libraries, the .def file and the PDB),
# the Fortran module source, the Python package with its array loop, the table program with its manual page, a CMake
# package, a pkg-config file, and the license, README and changelog.  The pkg-config file and the CMake package locate
# themselves, whatever the libdir (lib, lib64, lib/x86_64-linux-gnu), so an
# unpacked archive works wherever it lands.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Folders the install creates get these modes whatever the umask of whoever
# installs or packs, so that no archive holds a world-writable folder.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/kt38if)

install(TARGETS kt38if EXPORT kt38ifTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# On macOS the file is libkt38if.1.dylib; hosts link with -lkt38if
# (pkg-config, the linker's search) through the development link.
if(APPLE)
  install(CODE "file(CREATE_LINK libkt38if.${PROJECT_VERSION_MAJOR}.dylib
    \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/libkt38if.dylib SYMBOLIC)")
endif()
install(FILES include/kt38if.h ${PROJECT_BINARY_DIR}/include/kt38if_version.h
  ${KT38IF_FORTRAN_MODULE}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  install(FILES $<TARGET_PROPERTY:kt38if,KT38IF_DEF_FILE>
    $<TARGET_PROPERTY:kt38if,KT38IF_MSVC_IMPORT_LIBRARY>
    DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
# The DLL's debug information for Visual Studio, kt38if.pdb.
if(WIN32)
  install(FILES $<TARGET_FILE_DIR:kt38if>/kt38if.pdb DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
if(KT38IF_BUILD_TOOLS)
  install(TARGETS kt38if-table RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(NOT WIN32)
    install(FILES $<TARGET_PROPERTY:kt38if-table,KT38IF_MANUAL_PAGE>
      DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endif()

# The Python package with its array loop, which finds the library of the tree
# it is installed into.
if(KT38IF_BUILD_PYTHON)
  include(cmake/python_install_dir.cmake)
  set(python_package_dir ${KT38IF_PYTHON_INSTALL_DIR}/kt38if)
  # The install's library folders, relative to the package folder, as a
  # Python tuple.
  include(cmake/library_dirs.cmake)
  kt38if_install_library_dirs_from(python_library_dirs ${python_package_dir})
  set(KT38IF_PYTHON_LIBRARY_DIRS)
  foreach(dir IN LISTS python_library_dirs)
    string(APPEND KT38IF_PYTHON_LIBRARY_DIRS "\"${dir}\", ")
  endforeach()
  configure_file(cmake/python_installed.py.in ${PROJECT_BINARY_DIR}/python/_installed.py @ONLY)
  install(FILES ${KT38IF_PYTHON_SOURCES} ${PROJECT_BINARY_DIR}/python/_installed.py
    $<TARGET_FILE:kt38if_array>
    DESTINATION ${python_package_dir})
endif()

install(FILES LICENSE README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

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

# The pkg-config file finds the prefix from its own folder, by as many steps
# up as the libdir is deep, so that an unpacked archive works wherever it
# lands.  An absolute libdir or includedir is written as it stands.  A
# distribution's package (debian/rules) turns KT38IF_RELOCATABLE_PKGCONFIG
# off: the prefix is then written as it stands, so that pkg-config sees
# /usr/include and the multiarch libdir as the system paths they are and
# drops them.
option(KT38IF_RELOCATABLE_PKGCONFIG
  "Write the pkg-config file's prefix relative to its own folder" ON)
set(pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR} OR NOT KT38IF_RELOCATABLE_PKGCONFIG)
  set(KT38IF_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
else()
  file(RELATIVE_PATH pc_to_prefix /prefix/${pkgconfig_dir} /prefix)
  set(KT38IF_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE ${CMAKE_INSTALL_${dir}})
    set(KT38IF_PC_${dir} ${CMAKE_INSTALL_${dir}})
  else()
    set(KT38IF_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(cmake/kt38if.pc.in ${PROJECT_BINARY_DIR}/kt38if.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kt38if.pc DESTINATION ${pkgconfig_dir})

# CPack names the archives kt38if-VERSION-SYSTEM from the project (it would
# call a MinGW build win32); the script the wheel's checksum also comes from
# writes a SHA-256 file beside each.
if(WIN32 AND CMAKE_SYSTEM_PROCESSOR STREQUAL "ARM64")
  set(CPACK_SYSTEM_NAME win-arm64)
  set(CPACK_GENERATOR ZIP)
elseif(WIN32)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_GENERATOR ZIP)
elseif(APPLE)
  # One archive for both Macs, packed from the arm64 build: its dylibs
  # universal, with the x86_64 build's (cmake/macos_universal.cmake).
  set(CPACK_SYSTEM_NAME macos)
  set(CPACK_GENERATOR TGZ)
  set(KT38IF_MACOS_X86_64_BUILD "" CACHE PATH
    "The macos-x86_64 build folder, whose dylibs the archive's universal files take")
  if(KT38IF_MACOS_X86_64_BUILD)
    find_program(KT38IF_LLVM_LIPO NAMES llvm-lipo llvm-lipo-14 REQUIRED)
    set(CPACK_KT38IF_LIPO ${KT38IF_LLVM_LIPO})
    get_target_property(library_name kt38if KT38IF_HOST_FILE_NAME)
    set(CPACK_KT38IF_X86_64_FILES ${KT38IF_MACOS_X86_64_BUILD}/bin/${library_name}
      ${KT38IF_MACOS_X86_64_BUILD}/bin/${CMAKE_SHARED_LIBRARY_PREFIX}kt38if_array${CMAKE_SHARED_LIBRARY_SUFFIX})
    set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/macos_universal.cmake)
  endif()
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_KT38IF_PYTHON ${Python3_EXECUTABLE})
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/archive_owner.cmake
  ${PROJECT_SOURCE_DIR}/cmake/sha256_file.cmake)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
find_package(Git QUIET)
set(KT38IF_COMMIT_EPOCH "")
if(Git_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE KT38IF_COMMIT_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_status ERROR_QUIET)
  if(NOT git_status EQUAL 0)
    set(KT38IF_COMMIT_EPOCH "")
  endif()
endif()
configure_file(cmake/cpack_project_config.cmake.in
  ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)
include(CPack)
