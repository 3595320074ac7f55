// libFuzzer target: the file checks of one kind of library file (ELF or PE,
// as the build chooses, KT38IF_FUZZ_PE) over arbitrary bytes, as the tools
// run them on a file read once: the layout, the routines, the version.
// Whatever the bytes claim, every check must end, read nothing outside the
// bytes (AddressSanitizer watches), and either pass or throw LoadError;
// the version found is at most kLongestVersion + 1 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "file_checks.h"
#include "file_reader.h"
#include "load_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kt38if::host;
  const FileReader file(data, size);
  const std::string path = "fuzzed";
  try {
    check_file_layout(file, path);
  } catch (const LoadError&) {
    return 0;
  }
  try {
    check_routines(file, path);
  } catch (const LoadError&) {
    // A file without the routines still has a version to read.
  }
  try {
    if (file_version(file, path).size() > kLongestVersion + 1) {
      std::abort();
    }
  } catch (const LoadError&) {
  }
  return 0;
}
