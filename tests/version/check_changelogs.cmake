cmake_minimum_required(VERSION 3.25)
# The version is written in project() and in the two changelogs only: the
# newest released section of CHANGELOG.md (the first dated one, under
# "Unreleased") and the top entry of debian/changelog (its upstream part,
# before any Debian revision) must both name the project version.
#   -DVERSION=... -DSOURCE_DIR=...
file(STRINGS ${SOURCE_DIR}/CHANGELOG.md released REGEX "^## \\[[^]]+\\] - ")
if(NOT released)
  message(FATAL_ERROR "CHANGELOG.md has no released section (## [VERSION] - DATE)")
endif()
list(GET released 0 newest)
string(REGEX REPLACE "^## \\[([^]]+)\\] - .*" "\\1" changelog_version "${newest}")
file(STRINGS ${SOURCE_DIR}/debian/changelog debian_top LIMIT_COUNT 1)
if(NOT debian_top MATCHES "^kt38if \\(([^)-]+)(-[^)]*)?\\) ")
  message(FATAL_ERROR "debian/changelog's first line is no entry of kt38if: ${debian_top}")
endif()
set(debian_version ${CMAKE_MATCH_1})
set(problems "")
if(NOT changelog_version STREQUAL VERSION)
  string(APPEND problems "CHANGELOG.md's newest release is ${changelog_version}\n")
endif()
if(NOT debian_version STREQUAL VERSION)
  string(APPEND problems "debian/changelog's top entry is ${debian_version}\n")
endif()
if(problems)
  message(FATAL_ERROR "${problems}The project version is ${VERSION}")
endif()
message(STATUS "CHANGELOG.md, debian/changelog and project() say ${VERSION}")
