# The PDB check finds what it looks for, in both Windows legs: a DLL whose
# debug directory gives another age, or another file name, than its PDB's
# (altered copies of kt38if.dll).
# kt38if_pdb_findings(PYTHON READOBJ PDBUTIL)
function(kt38if_pdb_findings python readobj pdbutil)
  set(altered ${CMAKE_CURRENT_BINARY_DIR}/altered_debug_directory)
  add_test(NAME pdb.altered_debug_directory
    COMMAND ${python} ${PROJECT_SOURCE_DIR}/tests/pdb/altered_debug_directory.py
      $<TARGET_FILE:kt38if> ${altered})
  set_tests_properties(pdb.altered_debug_directory PROPERTIES
    FIXTURES_SETUP altered_debug_directory)
  foreach(finding IN ITEMS "age:age [0-9]+ in the DLL, [0-9]+ in the PDB"
      "file_name:the DLL names [xy]t38if.pdb, not kt38if.pdb")
    string(REPLACE ":" ";" parts "${finding}")
    list(GET parts 0 name)
    list(GET parts 1 expression)
    add_test(NAME pdb.check_finds_${name}
      COMMAND ${python} ${PROJECT_SOURCE_DIR}/tests/pdb/check_pdb.py
        ${altered}/${name}.dll $<TARGET_FILE_DIR:kt38if>/kt38if.pdb
        $<TARGET_PROPERTY:kt38if,KT38IF_EXPORTS_FILE> ${readobj} ${pdbutil})
    set_tests_properties(pdb.check_finds_${name} PROPERTIES
      FIXTURES_REQUIRED altered_debug_directory PASS_REGULAR_EXPRESSION "${expression}")
  endforeach()
endfunction()
