// The file a test loader maps for the suite, named by an environment
// variable (tests/pe_loader/mapped_image.h and tests/macho_loader/
// mapped_image.h name the variables, the loader and how an export is
// spelled).  A variable naming nothing throws, naming itself.
#ifndef KT38IF_TESTS_SUPPORT_MAPPED_FILE_H
#define KT38IF_TESTS_SUPPORT_MAPPED_FILE_H

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace kt38if::test::mapped {

inline std::string file_named_by(const char* variable) {
  const char* path = std::getenv(variable);
  if (path == nullptr || *path == '\0') {
    throw std::runtime_error(std::string(variable) + " names no file to map");
  }
  return path;
}

}  // namespace kt38if::test::mapped

#endif
