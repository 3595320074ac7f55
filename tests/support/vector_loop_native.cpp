// The array loop's file beside the test program, loaded by the system's
// loader, named explicitly: never found by a search.
#include <stdexcept>
#include <string>

#include "library_search.h"
#include "vector_loop.h"

#if defined(_WIN32)
#include <windows.h>

#include "windows_text.h"
#else
#include <dlfcn.h>
#endif

namespace kt38if::test {

const VectorLoop& vector_loop() {
  static const VectorLoop loop = [] {
    const std::string path = host::beside_program(KT38IF_ARRAY_LOOP_FILE_NAME);
#if defined(_WIN32)
    HMODULE handle = LoadLibraryExW(host::wide_from_utf8(path).c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR);
    const auto address_of = [handle](const char* name) {
      return reinterpret_cast<void*>(GetProcAddress(handle, name));
    };
#else
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto address_of = [handle](const char* name) { return dlsym(handle, name); };
#endif
    if (handle == nullptr) {
      throw std::runtime_error("cannot load the array loop " + path);
    }
    return resolve_vector_loop(address_of);
  }();
  return loop;
}

}  // namespace kt38if::test
