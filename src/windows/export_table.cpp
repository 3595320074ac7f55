// Compiles the export table the build wrote for this DLL (export_table.h.in),
// from the source tree: the DLL's PDB records each compile's command line,
// which must name no build folder (cmake/build_flags.cmake).  Outside the
// DLL's build (clang-tidy over every source) there is no table to compile.
#if defined(KT38IF_EXPORT_TABLE_HEADER)
#include KT38IF_EXPORT_TABLE_HEADER
#endif
