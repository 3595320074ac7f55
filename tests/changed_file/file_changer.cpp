// Preloaded into a tool (LD_PRELOAD), changes the library file the tool is
// loading at the worst moment, once: KT38IF_CHANGED_FILE names the file,
// KT38IF_CHANGE what happens to it:
//   truncate_at_read  cut to half its size as the tool first reads it
//   truncate_at_load  cut to nothing right after the system loader mapped it
//   rewrite_at_load   overwritten in place, just before the system loader
//                     maps it, with the bytes of KT38IF_CHANGE_WITH
//   replace_at_load   the sealed copy's descriptor replaced (dup2), just
//                     before the system loader opens its name, by a memfd
//                     holding the bytes of KT38IF_CHANGE_WITH: another
//                     thread racing the load, on the copy's own device
//   redirect_at_load  loaded as an audit library (LD_AUDIT), every
//                     /proc/self/fd name redirected to KT38IF_CHANGE_WITH
// "At load" is the first dlopen of a /proc/self/fd name, the tools' way of
// loading what they checked.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool changed = false;

const char* setting(const char* name) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
  return value != nullptr ? value : "";
}

bool asked(const char* change) {
  return !changed && std::strcmp(setting("KT38IF_CHANGE"), change) == 0;
}

bool is_target(int descriptor) {
  struct stat open_file {};
  struct stat target {};
  return fstat(descriptor, &open_file) == 0 && stat(setting("KT38IF_CHANGED_FILE"), &target) == 0 &&
         open_file.st_dev == target.st_dev && open_file.st_ino == target.st_ino;
}

void cut_to(off_t size) {
  changed = true;
  truncate(setting("KT38IF_CHANGED_FILE"), size);
}

void copy_bytes(int from, int to) {
  std::vector<char> bytes(1 << 16);
  off_t size = 0;
  for (ssize_t got = 0; (got = read(from, bytes.data(), bytes.size())) > 0; size += got) {
    if (write(to, bytes.data(), static_cast<std::size_t>(got)) != got) {
      break;
    }
  }
  ftruncate(to, size);
}

void rewrite() {
  changed = true;
  const int from = open(setting("KT38IF_CHANGE_WITH"), O_RDONLY | O_CLOEXEC);
  const int to = open(setting("KT38IF_CHANGED_FILE"), O_WRONLY | O_CLOEXEC);
  copy_bytes(from, to);
  close(from);
  close(to);
}

void replace(const char* name) {
  changed = true;
  const int from = open(setting("KT38IF_CHANGE_WITH"), O_RDONLY | O_CLOEXEC);
  const int planted = memfd_create("planted", MFD_CLOEXEC);
  copy_bytes(from, planted);
  dup2(planted, std::atoi(name + 14));
  close(planted);
  close(from);
}

template <typename Function>
Function next(const char* name) {
  void* address = dlsym(RTLD_NEXT, name);
  Function function = nullptr;
  std::memcpy(&function, &address, sizeof function);
  return function;
}

using pread_function = ssize_t (*)(int, void*, std::size_t, off_t);

ssize_t changed_pread(const char* name, int descriptor, void* out, std::size_t length,
                      off_t offset) {
  if (asked("truncate_at_read") && is_target(descriptor)) {
    struct stat status {};
    fstat(descriptor, &status);
    cut_to(status.st_size / 2);
  }
  return next<pread_function>(name)(descriptor, out, length, offset);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void* dlopen(const char* name, int flags) {
  using dlopen_function = void* (*)(const char*, int);
  const bool loading = name != nullptr && std::strncmp(name, "/proc/self/fd/", 14) == 0;
  if (loading && asked("rewrite_at_load")) {
    rewrite();
  }
  if (loading && asked("replace_at_load")) {
    replace(name);
  }
  void* handle = next<dlopen_function>("dlopen")(name, flags);
  if (loading && asked("truncate_at_load")) {
    cut_to(0);
  }
  return handle;
}

extern "C" __attribute__((visibility("default"))) ssize_t pread(int descriptor, void* out,
                                                                std::size_t length, off_t offset) {
  return changed_pread("pread", descriptor, out, length, offset);
}

extern "C" __attribute__((visibility("default"))) ssize_t pread64(int descriptor, void* out,
                                                                  std::size_t length,
                                                                  off_t offset) {
  return changed_pread("pread64", descriptor, out, length, offset);
}

// The audit library's side (rtld-audit(7)): every name the system loader
// looks for passes here first.
extern "C" __attribute__((visibility("default"))) unsigned la_version(unsigned version) {
  return version;
}

extern "C" __attribute__((visibility("default"))) char* la_objsearch(const char* name,
                                                                     uintptr_t* /*cookie*/,
                                                                     unsigned /*flag*/) {
  const bool loading = std::strncmp(name, "/proc/self/fd/", 14) == 0;
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): the interface's own type.
  return const_cast<char*>(loading && asked("redirect_at_load") ? setting("KT38IF_CHANGE_WITH")
                                                                : name);
}
