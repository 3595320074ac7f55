# KT38IF_PYTHON_INSTALL_DIR: where the Python package is installed, relative
# to the prefix.  By default it is the folder that the system's Python 3
# reads for the configured prefix, so that after a system-wide install
# `import kt38if` works with no environment: on Debian
# lib/python3/dist-packages under /usr and lib/python3.N/dist-packages under
# /usr/local.  Where that Python reads no folder of the prefix, or for a
# cross build, it is lib/python3/site-packages, the layout of the relocatable
# archives (their presets set it).
if(NOT DEFINED CACHE{KT38IF_PYTHON_INSTALL_DIR})
  set(python_dir lib/python3/site-packages)
  if(NOT CMAKE_CROSSCOMPILING)
    find_program(KT38IF_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
    if(KT38IF_SYSTEM_PYTHON)
      execute_process(COMMAND ${KT38IF_SYSTEM_PYTHON} -I
        ${PROJECT_SOURCE_DIR}/cmake/python_install_dir.py ${CMAKE_INSTALL_PREFIX}
        OUTPUT_VARIABLE read_dir OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE status ERROR_QUIET)
      if(status EQUAL 0 AND read_dir)
        set(python_dir ${read_dir})
      endif()
    endif()
  endif()
  set(KT38IF_PYTHON_INSTALL_DIR ${python_dir} CACHE STRING
    "Where the Python package is installed, relative to the prefix")
endif()
