# GoogleTest built from Debian's sources (package googletest), for the cross
# builds, whose targets have no GoogleTest package of their own.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(KT38IF_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
  "GoogleTest sources for the cross build (Debian: googletest)")
add_subdirectory(${KT38IF_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest
  EXCLUDE_FROM_ALL SYSTEM)
