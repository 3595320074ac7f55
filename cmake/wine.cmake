# Runs the cross-built Windows programs under Wine, with a Wine prefix of the
# build tree's own so that nothing depends on the user's home folder.
find_program(KT38IF_WINE NAMES wine64 wine PATHS /usr/lib/wine REQUIRED)
find_program(KT38IF_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine REQUIRED)
set(KT38IF_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
set(KT38IF_WINE_COMMAND
  ${CMAKE_COMMAND} -E env
  WINEPREFIX=${KT38IF_WINEPREFIX}
  WINEDEBUG=-all
  # Wine decodes Unix file names in the locale's character set: UTF-8 always,
  # whatever locale the build runs in.
  LC_ALL=C.UTF-8
  # No Mono or Gecko installers: the tests are console programs.
  WINEDLLOVERRIDES=mscoree,mshtml=
  ${KT38IF_WINE})
set(CMAKE_CROSSCOMPILING_EMULATOR ${KT38IF_WINE_COMMAND})
