# The library folders of an install, in the order both the table program and
# the Python package search them (docs/man/kt38if-table.1.in, LIBRARY
# SEARCH), relative to the prefix: the configured libdir; lib if that is
# another folder; on Windows bin too, where the DLL is installed.  Each tool
# gets this one list, made relative to its own folder.
include(GNUInstallDirs)

# The folder at dir, relative to the prefix or absolute, as an absolute path.
function(kt38if_install_full_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# kt38if_install_library_dirs(OUT LIBDIR): the list for the libdir LIBDIR
# (the search-order tests take it for a libdir of another build too).
function(kt38if_install_library_dirs out libdir)
  set(dirs ${libdir})
  kt38if_install_full_path(full_libdir ${libdir})
  kt38if_install_full_path(full_lib lib)
  if(NOT full_libdir STREQUAL full_lib)
    list(APPEND dirs lib)
  endif()
  if(WIN32)
    list(APPEND dirs ${CMAKE_INSTALL_BINDIR})
  endif()
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()
kt38if_install_library_dirs(KT38IF_INSTALL_LIBRARY_DIRS ${CMAKE_INSTALL_LIBDIR})

# kt38if_install_library_dirs_from(OUT FOLDER): the list, each folder
# relative to FOLDER (itself relative to the prefix, or absolute).
function(kt38if_install_library_dirs_from out folder)
  kt38if_install_full_path(from "${folder}")
  set(relative_dirs)
  foreach(dir IN LISTS KT38IF_INSTALL_LIBRARY_DIRS)
    kt38if_install_full_path(to "${dir}")
    file(RELATIVE_PATH relative "${from}" "${to}")
    if(relative STREQUAL "")
      set(relative .)
    endif()
    list(APPEND relative_dirs "${relative}")
  endforeach()
  set(${out} ${relative_dirs} PARENT_SCOPE)
endfunction()
