// The test loader and the files for the tests shared by the loaders
// (tests/support/mapped_array_loop_test.cpp): ARM64 DLLs, whose exports are
// named as in C.
#ifndef KT38IF_TESTS_PE_LOADER_MAPPED_IMAGE_H
#define KT38IF_TESTS_PE_LOADER_MAPPED_IMAGE_H

#include "pe_image.h"

namespace kt38if::test::mapped {

using Image = pe::PeImage;
inline constexpr const char* kLibrary = "KT38IF_PE_LIBRARY";
inline constexpr const char* kArrayLoop = "KT38IF_PE_ARRAY_LOOP";

inline void* exported(const Image& image, const char* name) { return image.export_address(name); }

}  // namespace kt38if::test::mapped

#endif
