# The routine table, src/routines.json, and what the build writes from it
# (cmake/write_routines.py): the export list, the C++ list KT38IF_ROUTINES
# (routine_list.h, beside the version header), the Python package's
# _routines.py, the Fortran module, and the npm package's routines.js with
# its routines.d.ts.  Written at configure time, and again
# whenever the table or the script changes.  KT38IF_ROUTINE_SOURCES: the
# routines' source files under src/; KT38IF_ROUTINE_COUNT: how many
# routines the table lists.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(KT38IF_ROUTINES_TABLE ${PROJECT_SOURCE_DIR}/src/routines.json)
set(KT38IF_EXPORTS_FILE ${PROJECT_BINARY_DIR}/kt38if.exports)
set(KT38IF_ROUTINE_LIST ${PROJECT_BINARY_DIR}/include/routine_list.h)
set(KT38IF_PYTHON_ROUTINES ${PROJECT_BINARY_DIR}/interfaces/python/_routines.py)
set(KT38IF_FORTRAN_MODULE ${PROJECT_BINARY_DIR}/fortran/kt38if.f90)
set(KT38IF_JAVASCRIPT_ROUTINES ${PROJECT_BINARY_DIR}/interfaces/javascript/routines.js)
set(KT38IF_TYPESCRIPT_ROUTINES ${PROJECT_BINARY_DIR}/interfaces/javascript/routines.d.ts)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${KT38IF_ROUTINES_TABLE} ${PROJECT_SOURCE_DIR}/cmake/write_routines.py)
execute_process(
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/write_routines.py
    ${KT38IF_ROUTINES_TABLE} ${KT38IF_EXPORTS_FILE} ${KT38IF_ROUTINE_LIST}
    ${KT38IF_PYTHON_ROUTINES} ${KT38IF_FORTRAN_MODULE} ${KT38IF_JAVASCRIPT_ROUTINES}
    ${KT38IF_TYPESCRIPT_ROUTINES}
  RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The routine table: ${error}")
endif()

file(READ ${KT38IF_ROUTINES_TABLE} routines_json)
string(JSON KT38IF_ROUTINE_COUNT LENGTH "${routines_json}" routines)
math(EXPR last "${KT38IF_ROUTINE_COUNT} - 1")
set(KT38IF_ROUTINE_SOURCES)
foreach(index RANGE ${last})
  string(JSON source GET "${routines_json}" routines ${index} source)
  list(APPEND KT38IF_ROUTINE_SOURCES ${source})
endforeach()
list(REMOVE_DUPLICATES KT38IF_ROUTINE_SOURCES)
