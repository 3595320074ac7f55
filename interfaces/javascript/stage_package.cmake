# Lays out the npm package in STAGE: the package's sources, package.json
# (configured with the project's version), routines.js and routines.d.ts
# (written from the routine table), the module, kt38if_module.js with
# the module's SHA-256, which the loader checks before it compiles, and a
# README made of the main README's "From JavaScript" section, up to the
# property page, which is not part of the package.
#   cmake -DSOURCE_DIR=... -DMODULE=... -DPACKAGE_JSON=... -DROUTINES=... -DROUTINE_TYPES=...
#     -DSTAGE=... -P stage_package.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
set(here ${SOURCE_DIR}/interfaces/javascript)
file(COPY ${here}/kt38if.js ${here}/kt38if_node.js ${here}/kt38if_core.js ${here}/kt38if.d.ts
  ${SOURCE_DIR}/LICENSE DESTINATION ${STAGE})
file(COPY_FILE ${ROUTINES} ${STAGE}/routines.js)
file(COPY_FILE ${ROUTINE_TYPES} ${STAGE}/routines.d.ts)
file(COPY_FILE ${PACKAGE_JSON} ${STAGE}/package.json)
file(COPY_FILE ${MODULE} ${STAGE}/kt38if.wasm)
# The linker marks its output executable; a module is data to an engine.
file(CHMOD ${STAGE}/kt38if.wasm PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(SHA256 ${MODULE} digest)
file(WRITE ${STAGE}/kt38if_module.js
  "// Written by the build: the SHA-256 of the kt38if.wasm this package ships.\n"
  "export const moduleSha256 = \"${digest}\";\n")

file(READ ${SOURCE_DIR}/README.md readme)
string(FIND "${readme}" "\n### From JavaScript\n" start)
if(start LESS 0)
  message(FATAL_ERROR "README.md has no \"From JavaScript\" section")
endif()
math(EXPR start "${start} + 1")
string(SUBSTRING "${readme}" ${start} -1 section)
string(LENGTH "### From JavaScript\n" heading)
string(SUBSTRING "${section}" ${heading} -1 body)
# The section ends at the next heading of its level or above.
foreach(next "\n## " "\n### ")
  string(FIND "${body}" "${next}" end)
  if(end GREATER_EQUAL 0)
    string(SUBSTRING "${body}" 0 ${end} body)
  endif()
endforeach()
string(FIND "${body}" "\n#### The property page\n" page)
if(page GREATER_EQUAL 0)
  string(SUBSTRING "${body}" 0 ${page} body)
endif()
# The markers are the main README's, for its checker; its subsections are
# the npm README's sections.
string(REGEX REPLACE "<!-- [^>]* -->\n" "" body "${body}")
string(REPLACE "\n#### " "\n## " body "${body}")
string(STRIP "${body}" body)
file(WRITE ${STAGE}/README.md "# kt38if for JavaScript\n\n${body}\n")
