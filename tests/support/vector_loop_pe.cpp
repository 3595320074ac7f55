// The array loop's ARM64 DLL named by KT38IF_PE_ARRAY_LOOP, mapped into this
// aarch64 Linux process by the test loader.
#include <cstdlib>
#include <string>

#include "pe_image.h"
#include "vector_loop.h"

namespace kt38if::test {

const VectorLoop& vector_loop() {
  static const pe::PeImage image([] {
    const char* path = std::getenv("KT38IF_PE_ARRAY_LOOP");
    if (path == nullptr || *path == '\0') {
      throw pe::PeLoadError("KT38IF_PE_ARRAY_LOOP names no DLL to map");
    }
    return std::string(path);
  }());
  static const VectorLoop loop =
      resolve_vector_loop([](const char* name) { return image.export_address(name); });
  return loop;
}

}  // namespace kt38if::test
