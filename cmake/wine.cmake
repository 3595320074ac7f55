# Runs the cross-built Windows programs under Wine, with a Wine prefix of the
# build tree's own so that nothing depends on the user's home folder.  Every
# run goes through wine_session.sh, which sets the prefix up the first time
# and waits for it every other time: no test needs another to run first.
find_program(KT38IF_WINE NAMES wine64 wine PATHS /usr/lib/wine REQUIRED)
find_program(KT38IF_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine REQUIRED)
set(KT38IF_WINE_COMMAND
  ${PROJECT_SOURCE_DIR}/tests/windows/wine_session.sh
  ${PROJECT_BINARY_DIR}/wineprefix ${KT38IF_WINE} ${KT38IF_WINESERVER})
set(CMAKE_CROSSCOMPILING_EMULATOR ${KT38IF_WINE_COMMAND})
