// The test loader and the files for the tests shared by the loaders
// (tests/support/mapped_array_loop_test.cpp): macOS dylibs, whose export
// trie spells a C name with a leading underscore.
#ifndef KT38IF_TESTS_MACHO_LOADER_MAPPED_IMAGE_H
#define KT38IF_TESTS_MACHO_LOADER_MAPPED_IMAGE_H

#include <string>

#include "macho_image.h"

namespace kt38if::test::mapped {

using Image = macho::MachOImage;
inline constexpr const char* kLibrary = "KT38IF_MACHO_LIBRARY";
inline constexpr const char* kArrayLoop = "KT38IF_MACHO_ARRAY_LOOP";

inline void* exported(const Image& image, const char* name) {
  return image.export_address(std::string("_") + name);
}

}  // namespace kt38if::test::mapped

#endif
