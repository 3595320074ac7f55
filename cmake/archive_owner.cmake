# Read by cpack after it packs, before the checksums are written: every
# entry of the archives it wrote becomes root's (cmake/archive_owner.py),
# so that the bytes are the same whoever packs them.
#   CPACK_KT38IF_PYTHON  the Python the build writes its lists with
execute_process(
  COMMAND ${CPACK_KT38IF_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/archive_owner.py ${CPACK_PACKAGE_FILES}
  COMMAND_ERROR_IS_FATAL ANY)
