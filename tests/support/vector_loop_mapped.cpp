// The array loop's file (an ARM64 DLL, or a dylib) that a test loader
// (mapped_image.h) maps into this Linux process.
#include "mapped_file.h"
#include "mapped_image.h"
#include "vector_loop.h"

namespace kt38if::test {

const VectorLoop& vector_loop() {
  static const mapped::Image image(mapped::file_named_by(mapped::kArrayLoop));
  static const VectorLoop loop =
      resolve_vector_loop([](const char* name) { return mapped::exported(image, name); });
  return loop;
}

}  // namespace kt38if::test
