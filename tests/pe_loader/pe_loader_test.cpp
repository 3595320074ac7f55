// The test loader itself: it maps a DLL away from its preferred base and
// applies its base relocations, resolves exports by name, and refuses what it
// cannot map faithfully (imports, another machine, a section outside the
// file, writable code, a relocation it does not apply, an ordinal past the
// export table), each shown on an altered copy of the real kt38if.dll or of
// the fixture that has base relocations.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "patience.h"
#include "pe_image.h"
#include "routine_table.h"

namespace kt38if::pe {
namespace {

std::string path_from(const char* variable) {
  const char* path = std::getenv(variable);
  if (path == nullptr || *path == '\0') {
    ADD_FAILURE() << variable << " names no file";
    return {};
  }
  return path;
}

std::vector<unsigned char> bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t read32(const std::vector<unsigned char>& bytes, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

void write32(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

// Offsets in the file, from its own headers.
std::size_t coff_header(const std::vector<unsigned char>& bytes) { return read32(bytes, 0x3C) + 4; }
std::size_t optional_header(const std::vector<unsigned char>& bytes) {
  return coff_header(bytes) + 20;
}
std::size_t first_section(const std::vector<unsigned char>& bytes) {
  std::uint16_t optional_size = 0;
  std::memcpy(&optional_size, bytes.data() + coff_header(bytes) + 16, sizeof optional_size);
  return optional_header(bytes) + optional_size;
}

TEST(PeImage, MapsAwayFromThePreferredBaseAndResolvesEveryRoutine) {
  const PeImage image(path_from("KT38IF_PE_LIBRARY"));
  EXPECT_NE(image.base(), image.preferred_base());
  for (const host::Routine& routine : host::kRoutines) {
    const auto address = reinterpret_cast<std::uintptr_t>(image.export_address(routine.name));
    EXPECT_GT(address, image.base()) << routine.name;
  }
  EXPECT_THROW(static_cast<void>(image.export_address("KT38IF_PUGVIS")), PeLoadError);
  EXPECT_THROW(static_cast<void>(image.export_address("kt38if_dll_entry")), PeLoadError);
}

// A table of absolute addresses in read-only data is right only after the
// relocations: each entry must point into the mapped image, and calling
// through it must reach the functions.
TEST(PeImage, AppliesBaseRelocations) {
  const PeImage image(path_from("KT38IF_PE_FIXTURE"));
  ASSERT_NE(image.base(), image.preferred_base());
  EXPECT_EQ(image.relocations_applied(), 2U);
  using Entry = int (*)();
  const auto* table = static_cast<const Entry*>(image.export_address("kt38if_fixture_table"));
  const auto call = reinterpret_cast<int (*)(int)>(image.export_address("kt38if_fixture_call"));
  for (int index = 0; index < 2; ++index) {
    const auto entry = reinterpret_cast<std::uintptr_t>(table[index]);
    ASSERT_GT(entry, image.base()) << index;
    ASSERT_LT(entry, image.base() + 0x100000) << index;
  }
  EXPECT_EQ(call(0), 7);
  EXPECT_EQ(call(1), 11);
}

// The file offset of an RVA, from the section table.
std::size_t file_offset(const std::vector<unsigned char>& bytes, std::uint32_t rva) {
  std::uint16_t count = 0;
  std::memcpy(&count, bytes.data() + coff_header(bytes) + 2, sizeof count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t section = first_section(bytes) + 40 * i;
    const std::uint32_t start = read32(bytes, section + 12);
    if (rva >= start && rva < start + read32(bytes, section + 16)) {
      return rva - start + read32(bytes, section + 20);
    }
  }
  ADD_FAILURE() << "RVA " << rva << " in no section";
  return 0;
}

// The file offset of the first base relocation block, and the type of its
// ENTRY-th entry set to TYPE.
std::size_t relocation_block(const std::vector<unsigned char>& bytes) {
  return file_offset(bytes, read32(bytes, optional_header(bytes) + 112 + 8 * 5));
}
void set_relocation_type(std::vector<unsigned char>& bytes, std::size_t entry, unsigned type) {
  const std::size_t at = relocation_block(bytes) + 8 + 2 * entry;
  std::uint16_t value = 0;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  value = static_cast<std::uint16_t>((value & 0x0FFFU) | (type << 12));
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

std::string written_copy(const std::vector<unsigned char>& bytes, const std::string& name) {
  std::string copy = testing::TempDir() + "kt38if_" + name + ".dll";
  std::ofstream(copy, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return copy;
}

// An export whose address lies inside the export directory is a forwarder
// ("OTHER.name"), code of another DLL: it is refused, not called.
TEST(PeImage, RefusesAForwardedExport) {
  std::vector<unsigned char> bytes = bytes_of(path_from("KT38IF_PE_LIBRARY"));
  const std::uint32_t export_rva = read32(bytes, optional_header(bytes) + 112);
  const std::size_t directory = file_offset(bytes, export_rva);
  const std::uint32_t functions = read32(bytes, directory + 28);
  const std::uint32_t count = read32(bytes, directory + 20);
  for (std::uint32_t i = 0; i < count; ++i) {
    write32(bytes, file_offset(bytes, functions + 4 * i), export_rva + 4);
  }
  const std::string copy = written_copy(bytes, "forwarded");
  const PeImage image(copy);
  try {
    static_cast<void>(image.export_address("KT38IF_PUGVISC"));
    ADD_FAILURE() << "a forwarded export was resolved";
  } catch (const PeLoadError& error) {
    EXPECT_NE(std::string(error.what()).find("KT38IF_PUGVISC is forwarded"), std::string::npos)
        << error.what();
  }
  std::remove(copy.c_str());
}

// A DLL built with a real import (the file check's fixture, which calls
// into kernel32.dll): its code could not run here, so it is not mapped.
TEST(PeImage, RefusesADllBuiltWithImports) {
  try {
    const PeImage image(path_from("KT38IF_PE_IMPORTING"));
    ADD_FAILURE() << "a DLL with imports was mapped";
  } catch (const PeLoadError& error) {
    EXPECT_NE(std::string(error.what()).find("imports from other DLLs"), std::string::npos)
        << error.what();
  }
}

struct Alteration {
  const char* name;
  std::function<void(std::vector<unsigned char>&)> alter;
  const char* message;
  // The file altered: the library, or the fixture that has base relocations.
  const char* file = "KT38IF_PE_LIBRARY";
};

void PrintTo(const Alteration& alteration, std::ostream* out) { *out << alteration.name; }

class Refused : public testing::TestWithParam<Alteration> {};

// A load that does not end within 20 s on a quiet machine (patience.h) is
// a loop that never ends: the test fails then, not at ctest's time-out.
constexpr auto kLongestQuietLoad = std::chrono::seconds(20);

TEST_P(Refused, AlteredCopy) {
  std::vector<unsigned char> bytes = bytes_of(path_from(GetParam().file));
  ASSERT_GT(bytes.size(), 1024U);
  GetParam().alter(bytes);
  const std::string copy = written_copy(bytes, GetParam().name);
  auto load = std::async(std::launch::async, [&copy]() -> std::string {
    try {
      const PeImage image(copy);
      return "";
    } catch (const PeLoadError& error) {
      return error.what();
    }
  });
  const auto limit = test::patience_limit(kLongestQuietLoad);
  if (load.wait_for(limit) != std::future_status::ready) {
    std::fprintf(stderr, "%s: timed out: the load did not end within %lld ms\n", copy.c_str(),
                 static_cast<long long>(limit.count()));
    std::_Exit(1);
  }
  const std::string error = load.get();
  EXPECT_NE(error, "") << copy << " was mapped";
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
  std::remove(copy.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    PeImage, Refused,
    testing::Values(
        Alteration{"x64_machine",
                   [](auto& bytes) {
                     bytes[coff_header(bytes)] = 0x64;
                     bytes[coff_header(bytes) + 1] = 0x86;
                   },
                   "machine 0x8664, not ARM64"},
        // Data directory 1 (imports) and 13 (delayed imports) given a size.
        Alteration{"imports",
                   [](auto& bytes) { write32(bytes, optional_header(bytes) + 112 + 8 + 4, 20); },
                   "imports from other DLLs"},
        Alteration{
            "delayed_imports",
            [](auto& bytes) { write32(bytes, optional_header(bytes) + 112 + 8 * 13 + 4, 32); },
            "imports from other DLLs"},
        // The first section's raw data moved to end one byte past the file.
        Alteration{"section_past_the_file",
                   [](auto& bytes) {
                     const std::size_t section = first_section(bytes);
                     const std::uint32_t raw_size = read32(bytes, section + 16);
                     write32(bytes, section + 20,
                             static_cast<std::uint32_t>(bytes.size()) - raw_size + 1);
                   },
                   "section 1 lies outside the file"},
        Alteration{"section_past_the_image",
                   [](auto& bytes) {
                     const std::size_t section = first_section(bytes);
                     write32(bytes, section + 12, 0x10000000);
                   },
                   "section 1 lies outside the image"},
        Alteration{"truncated_headers", [](auto& bytes) { bytes.resize(0x100); },
                   "ends past its 256 bytes"},
        Alteration{"not_pe", [](auto& bytes) { bytes[0] = 'Z'; }, "no MZ header"},
        // .text, the first section, made writable too.
        Alteration{"writable_code",
                   [](auto& bytes) {
                     const std::size_t flags = first_section(bytes) + 36;
                     write32(bytes, flags, read32(bytes, flags) | 0x80000000U);
                   },
                   "a section is both writable and executable"},
        // The fixture's first relocation made IMAGE_REL_BASED_HIGHLOW (3),
        // its second of a type no PE file defines (15).
        Alteration{"relocation_highlow", [](auto& bytes) { set_relocation_type(bytes, 0, 3); },
                   "base relocation of type 3", "KT38IF_PE_FIXTURE"},
        Alteration{"relocation_unknown", [](auto& bytes) { set_relocation_type(bytes, 1, 15); },
                   "base relocation of type 15", "KT38IF_PE_FIXTURE"},
        // A relocation block that claims no bytes, or fewer than its
        // own header, would be read again and again.
        Alteration{"relocation_block_empty",
                   [](auto& bytes) { write32(bytes, relocation_block(bytes) + 4, 0); },
                   "a base relocation block of 0 bytes", "KT38IF_PE_FIXTURE"},
        Alteration{"relocation_block_short",
                   [](auto& bytes) { write32(bytes, relocation_block(bytes) + 4, 6); },
                   "a base relocation block of 6 bytes", "KT38IF_PE_FIXTURE"}));

// Each name's ordinal made to index the slot just past the export address
// table: the routine is refused, never read from what lies beyond it.
TEST(PeImage, RefusesAnOrdinalPastTheTable) {
  std::vector<unsigned char> bytes = bytes_of(path_from("KT38IF_PE_LIBRARY"));
  const std::size_t directory = file_offset(bytes, read32(bytes, optional_header(bytes) + 112));
  const std::uint32_t slots = read32(bytes, directory + 20);
  const std::size_t ordinals = file_offset(bytes, read32(bytes, directory + 36));
  for (std::uint32_t i = 0; i < read32(bytes, directory + 24); ++i) {
    const auto past = static_cast<std::uint16_t>(slots);
    std::memcpy(bytes.data() + ordinals + 2 * i, &past, sizeof past);
  }
  const std::string copy = written_copy(bytes, "ordinal_past_the_table");
  const PeImage image(copy);
  for (const host::Routine& routine : host::kRoutines) {
    try {
      static_cast<void>(image.export_address(routine.name));
      ADD_FAILURE() << routine.name << " was resolved";
    } catch (const PeLoadError& error) {
      EXPECT_NE(std::string(error.what()).find("has an ordinal past the export table"),
                std::string::npos)
          << error.what();
    }
  }
  std::remove(copy.c_str());
}

}  // namespace
}  // namespace kt38if::pe
