// Two library files loaded by path in one process each answer with their
// own routines: the real library and the planted one, which answers 666.
// And a name the system loader already knows for another object never
// hands that object back.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "library_loader.h"

namespace kt38if::host {
namespace {

std::string from_environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

double mean_molecular_weight(const Library& library) {
  const double fractions[2] = {0.79, 0.21};
  const std::int64_t species = 2;
  const std::int64_t first = 1;
  double result = 0.0;
  std::int64_t flag = 0;
  library.entry_points().puavmolw(fractions, &species, &result, nullptr, &first, &first, &flag);
  return result;
}

TEST(TwoLibraries, EachAnswersItsOwn) {
  const Library real(from_environment("KT38IF_LIBRARY"));
  const Library planted(from_environment("KT38IF_PLANTED_LIBRARY"));
  // 0.79*28 + 0.21*32 in double arithmetic.
  EXPECT_EQ(mean_molecular_weight(real), 28.84);
  EXPECT_EQ(mean_molecular_weight(planted), 666.0);
}

TEST(TwoLibraries, AReusedDescriptorNameNeverGivesTheOtherLibrary) {
  // The planted library kept loaded under the names of the lowest free
  // descriptors, which are then closed: the next files opened get them.
  std::vector<int> descriptors;
  for (int i = 0; i < 16; ++i) {
    descriptors.push_back(
        open(from_environment("KT38IF_PLANTED_LIBRARY").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(descriptors.back(), 0);
    const std::string name = "/proc/self/fd/" + std::to_string(descriptors.back());
    ASSERT_NE(dlopen(name.c_str(), RTLD_NOW | RTLD_NODELETE), nullptr) << dlerror();
  }
  for (const int descriptor : descriptors) {
    close(descriptor);
  }
  const Library real(from_environment("KT38IF_LIBRARY"));
  EXPECT_EQ(mean_molecular_weight(real), 28.84);
}

// Whether a mapping of this process is of the inode.
bool maps_inode(ino_t inode) {
  std::ifstream maps("/proc/self/maps");
  std::string range;
  std::string permissions;
  std::string offset;
  std::string device;
  std::uint64_t found = 0;
  std::string rest;
  while (maps >> range >> permissions >> offset >> device >> found) {
    if (found == inode) {
      return true;
    }
    std::getline(maps, rest);
  }
  return false;
}

TEST(TwoLibraries, TheObjectGivenForAReusedNameIsLetGo) {
  // The object the system loader hands back for the copy's name gains a
  // reference, which the load gives back: the owner's last dlclose then
  // unloads it.  A private copy of the planted library, which nothing else
  // here loads, under names no earlier test gave an object (those stay
  // open, out of the way).
  char copy_path[] = "/tmp/kt38if-planted-XXXXXX";
  const int copy = mkstemp(copy_path);
  ASSERT_GE(copy, 0);
  {
    std::ifstream from(from_environment("KT38IF_PLANTED_LIBRARY"), std::ios::binary);
    std::ofstream to(copy_path, std::ios::binary);
    to << from.rdbuf();
  }
  close(copy);
  struct stat status {};
  ASSERT_EQ(stat(copy_path, &status), 0);
  std::vector<int> named;
  std::vector<int> out_of_the_way;
  std::vector<void*> handles;
  // Every name asked before any is loaded: once the file is, it is known
  // under any name of its own.
  while (named.size() < 16) {
    const int descriptor = open(copy_path, O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    const std::string name = "/proc/self/fd/" + std::to_string(descriptor);
    void* known = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (known != nullptr) {
      dlclose(known);
      out_of_the_way.push_back(descriptor);
    } else {
      named.push_back(descriptor);
    }
  }
  for (const int descriptor : named) {
    const std::string name = "/proc/self/fd/" + std::to_string(descriptor);
    handles.push_back(dlopen(name.c_str(), RTLD_NOW));
    ASSERT_NE(handles.back(), nullptr) << dlerror();
  }
  for (const int descriptor : named) {
    close(descriptor);
  }
  {
    const Library real(from_environment("KT38IF_LIBRARY"));
    EXPECT_EQ(mean_molecular_weight(real), 28.84);
  }
  EXPECT_TRUE(maps_inode(status.st_ino));
  for (void* handle : handles) {
    dlclose(handle);
  }
  EXPECT_FALSE(maps_inode(status.st_ino));
  for (const int descriptor : out_of_the_way) {
    close(descriptor);
  }
  std::remove(copy_path);
}

// The sealed copies this process holds open.
std::vector<int> sealed_copies() {
  std::vector<int> found;
  for (int descriptor = 0; descriptor < 1024; ++descriptor) {
    char target[64] = {};
    const std::string name = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = readlink(name.c_str(), target, sizeof target - 1);
    if (length > 0 && std::string(target).rfind("/memfd:kt38if-library", 0) == 0) {
      found.push_back(descriptor);
    }
  }
  return found;
}

TEST(TwoLibraries, EachIsLoadedFromACopySealedAgainstAnyChange) {
  const std::size_t before = sealed_copies().size();
  const Library real(from_environment("KT38IF_LIBRARY"));
  const std::vector<int> copies = sealed_copies();
  ASSERT_EQ(copies.size(), before + 1);
  const int seals = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;
  for (const int copy : copies) {
    EXPECT_EQ(fcntl(copy, F_GET_SEALS) & seals, seals);
    EXPECT_NE(fcntl(copy, F_GETFD) & FD_CLOEXEC, 0);
  }
}

}  // namespace
}  // namespace kt38if::host
