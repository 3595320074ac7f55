// The test loader itself: it maps a dylib away from its preferred address
// and applies its rebases, resolves exports from the trie, and refuses what
// it cannot map faithfully, each shown on a fixture dylib built to have it
// (an initialiser, a bind, a second library) or on an altered copy of the
// real libkt38if.1.dylib or of the fixture with rebases.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "macho_image.h"
#include "routine_table.h"

namespace kt38if::macho {
namespace {

std::string path_from(const char* variable) {
  const char* path = std::getenv(variable);
  if (path == nullptr || *path == '\0') {
    ADD_FAILURE() << variable << " names no file";
    return {};
  }
  return path;
}

using Bytes = std::vector<unsigned char>;

Bytes bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <typename T>
T read(const Bytes& bytes, std::size_t at) {
  T value{};
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

template <typename T>
void write(Bytes& bytes, std::size_t at, T value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

// The file offset of the first load command CMD (and, for a segment, of
// that name), from the file's own header.
std::size_t command(const Bytes& bytes, std::uint32_t cmd, const char* segment = nullptr) {
  std::size_t at = 32;
  for (std::uint32_t i = 0; i < read<std::uint32_t>(bytes, 16); ++i) {
    if (read<std::uint32_t>(bytes, at) == cmd &&
        (segment == nullptr ||
         std::strncmp(reinterpret_cast<const char*>(bytes.data() + at + 8), segment, 16) == 0)) {
      return at;
    }
    at += read<std::uint32_t>(bytes, at + 4);
  }
  ADD_FAILURE() << "no load command " << cmd;
  return 0;
}

constexpr std::uint32_t kSegment64 = 0x19;
constexpr std::uint32_t kLoadDylib = 0xC;
constexpr std::uint32_t kDyldInfoOnly = 0x80000022;
constexpr std::uint32_t kFunctionStarts = 0x26;
constexpr std::uint32_t kDataInCode = 0x29;

std::size_t rebase_opcodes(const Bytes& bytes) {
  return read<std::uint32_t>(bytes, command(bytes, kDyldInfoOnly) + 8);
}

// A segment command's fields, by their offsets in it.
constexpr std::size_t kVmAddress = 24;
constexpr std::size_t kVmSize = 32;
constexpr std::size_t kFileSize = 48;

std::uint64_t segment_field(const Bytes& bytes, const char* name, std::size_t field) {
  return read<std::uint64_t>(bytes, command(bytes, kSegment64, name) + field);
}

void set_segment_field(Bytes& bytes, const char* name, std::size_t field, std::uint64_t value) {
  write<std::uint64_t>(bytes, command(bytes, kSegment64, name) + field, value);
}

// The rebase opcodes replaced by OPCODES, appended to the file: the loader
// reads them from the file, wherever they are.
void set_rebases(Bytes& bytes, const std::vector<unsigned char>& opcodes) {
  const std::size_t info = command(bytes, kDyldInfoOnly);
  write<std::uint32_t>(bytes, info + 8, static_cast<std::uint32_t>(bytes.size()));
  write<std::uint32_t>(bytes, info + 12, static_cast<std::uint32_t>(opcodes.size()));
  bytes.insert(bytes.end(), opcodes.begin(), opcodes.end());
}

// The export trie replaced, in its own place, by one naming "_e" alone, at
// ADDRESS from the Mach header.
void set_one_export(Bytes& bytes, std::uint64_t address) {
  std::vector<unsigned char> trie = {0, 1, '_', 'e', 0, 6};  // the root: no terminal, one child
  std::vector<unsigned char> number;
  do {
    number.push_back(static_cast<unsigned char>((address & 0x7FU) | (address > 0x7FU ? 0x80U : 0)));
    address >>= 7;
  } while (address != 0);
  trie.push_back(static_cast<unsigned char>(1 + number.size()));  // the terminal: flags, address
  trie.push_back(0);
  trie.insert(trie.end(), number.begin(), number.end());
  trie.push_back(0);  // no children
  const std::size_t info = command(bytes, kDyldInfoOnly);
  ASSERT_LE(trie.size(), read<std::uint32_t>(bytes, info + 44));
  std::memcpy(bytes.data() + read<std::uint32_t>(bytes, info + 40), trie.data(), trie.size());
  write<std::uint32_t>(bytes, info + 44, static_cast<std::uint32_t>(trie.size()));
}

std::string written_copy(const Bytes& bytes, const std::string& name) {
  std::string copy = testing::TempDir() + "kt38if_" + name + ".dylib";
  std::ofstream(copy, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return copy;
}

void expect_refused(const std::string& path, const char* message) {
  try {
    const MachOImage image(path);
    ADD_FAILURE() << path << " was mapped";
  } catch (const MachOLoadError& error) {
    EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
  }
}

TEST(MachOImage, MapsAwayFromThePreferredAddressAndResolvesEveryRoutine) {
  const MachOImage image(path_from("KT38IF_MACHO_LIBRARY"));
  EXPECT_NE(image.base(), image.preferred_base());
  for (const host::Routine& routine : host::kRoutines) {
    const auto address =
        reinterpret_cast<std::uintptr_t>(image.export_address(std::string("_") + routine.name));
    EXPECT_GT(address, image.base()) << routine.name;
    EXPECT_LT(address, image.base() + image.image_size()) << routine.name;
  }
  // A prefix of an export, an export's name without its underscore, and a
  // longer name are none.
  for (const char* name : {"_KT38IF_PUGVIS", "KT38IF_PUGVISC", "_KT38IF_PUGVISCX", ""}) {
    EXPECT_THROW(static_cast<void>(image.export_address(name)), MachOLoadError) << name;
  }
}

// A table of absolute addresses is right only after the rebases: each entry
// must point into the mapped image, and calling through it must reach the
// functions.
TEST(MachOImage, AppliesRebases) {
  const MachOImage image(path_from("KT38IF_MACHO_RELOCATED"));
  ASSERT_NE(image.base(), image.preferred_base());
  EXPECT_EQ(image.rebases_applied(), 2U);
  using Entry = int (*)();
  const auto* table = static_cast<const Entry*>(image.export_address("_kt38if_fixture_table"));
  const auto call = reinterpret_cast<int (*)(int)>(image.export_address("_kt38if_fixture_call"));
  for (int index = 0; index < 2; ++index) {
    const auto entry = reinterpret_cast<std::uintptr_t>(table[index]);
    ASSERT_GT(entry, image.base()) << index;
    ASSERT_LT(entry, image.base() + image.image_size()) << index;
  }
  EXPECT_EQ(call(0), 7);
  EXPECT_EQ(call(1), 11);
}

// The fixture's two table entries after mapping a copy altered by ALTER:
// both rebased into the image, and reaching the functions.
void expect_table_rebased(const std::function<void(Bytes&)>& alter, const std::string& name) {
  Bytes bytes = bytes_of(path_from("KT38IF_MACHO_RELOCATED"));
  alter(bytes);
  const std::string copy = written_copy(bytes, name);
  {
    const MachOImage image(copy);
    EXPECT_EQ(image.rebases_applied(), 2U);
    using Entry = int (*)();
    const auto* table = static_cast<const Entry*>(image.export_address("_kt38if_fixture_table"));
    const auto call = reinterpret_cast<int (*)(int)>(image.export_address("_kt38if_fixture_call"));
    for (int index = 0; index < 2; ++index) {
      const auto entry = reinterpret_cast<std::uintptr_t>(table[index]);
      ASSERT_GT(entry, image.base()) << index;
      ASSERT_LT(entry, image.base() + image.image_size()) << index;
    }
    EXPECT_EQ(call(0), 7);
    EXPECT_EQ(call(1), 11);
  }
  std::remove(copy.c_str());
}

// The fixture's rebases (places 0 and 8 of segment 1, the table) written
// with each opcode that can reach them: a step miscounted moves a rebase off
// its pointer.
TEST(MachOImage, AppliesEveryRebaseOpcode) {
  const std::pair<const char*, std::vector<unsigned char>> spellings[] = {
      {"immediate_times", {0x11, 0x21, 0x00, 0x52, 0x00}},
      {"uleb_times", {0x11, 0x21, 0x00, 0x60, 0x02, 0x00}},
      {"rebase_and_add", {0x11, 0x21, 0x00, 0x70, 0x00, 0x51, 0x00}},
      {"add_uleb", {0x11, 0x21, 0x00, 0x51, 0x21, 0x00, 0x30, 0x08, 0x51, 0x00}},
      // ADD_ADDR_IMM_SCALED 1: one pointer on, not one byte.
      {"add_scaled", {0x11, 0x21, 0x00, 0x51, 0x21, 0x00, 0x41, 0x51, 0x00}},
      // Two rebases skipping nothing: the skip is what follows each pointer.
      {"times_skipping", {0x11, 0x21, 0x00, 0x80, 0x02, 0x00, 0x00}},
  };
  for (const auto& [name, opcodes] : spellings) {
    SCOPED_TRACE(name);
    expect_table_rebased([&opcodes = opcodes](Bytes& bytes) { set_rebases(bytes, opcodes); }, name);
  }
}

// Every segment moved up by 1 MiB, the table's addresses with them: the
// rebases slide from that preferred base, not from 0.
constexpr std::uint64_t kShift = 1U << 20;

void shift_segments(Bytes& bytes) {
  for (const char* name : {"__TEXT", "__DATA_CONST", "__LINKEDIT"}) {
    set_segment_field(bytes, name, kVmAddress, segment_field(bytes, name, kVmAddress) + kShift);
  }
}

TEST(MachOImage, AppliesRebasesFromAPreferredBaseOtherThanZero) {
  expect_table_rebased(
      [](Bytes& bytes) {
        shift_segments(bytes);
        const std::size_t table =
            read<std::uint64_t>(bytes, command(bytes, kSegment64, "__DATA_CONST") + 40);
        for (std::size_t at = table; at < table + 16; at += 8) {
          write<std::uint64_t>(bytes, at, read<std::uint64_t>(bytes, at) + kShift);
        }
      },
      "shifted");
}

// An export's address is refused from the image's end on, and taken just
// before it.
TEST(MachOImage, RefusesAnExportFromTheImagesEndOn) {
  Bytes bytes = bytes_of(path_from("KT38IF_MACHO_RELOCATED"));
  const std::size_t size = MachOImage(path_from("KT38IF_MACHO_RELOCATED")).image_size();
  for (const std::size_t address : {size - 1, size}) {
    set_one_export(bytes, address);
    const std::string copy = written_copy(bytes, "export_at_" + std::to_string(address));
    const MachOImage image(copy);
    if (address < size) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image.export_address("_e")),
                image.base() + address);
    } else {
      try {
        static_cast<void>(image.export_address("_e"));
        ADD_FAILURE() << "an export at the image's end was taken";
      } catch (const MachOLoadError& error) {
        EXPECT_NE(std::string(error.what()).find("outside the image"), std::string::npos)
            << error.what();
      }
    }
    std::remove(copy.c_str());
  }
}

TEST(MachOImage, RefusesFixturesBuiltWithWhatItCannotApply) {
  expect_refused(path_from("KT38IF_MACHO_INITIALISER"),
                 "has initialisers or finalisers (section __mod_init_func)");
  expect_refused(path_from("KT38IF_MACHO_BINDS"), "binds symbols");
  expect_refused(path_from("KT38IF_MACHO_OTHER_DEPENDENCY"),
                 "depends on /usr/lib/libc++.1.dylib, not on libSystem alone");
}

struct Alteration {
  const char* name;
  const char* variable;  // the file altered
  std::function<void(Bytes&)> alter;
  const char* message;
};

void PrintTo(const Alteration& alteration, std::ostream* out) { *out << alteration.name; }

class Refused : public testing::TestWithParam<Alteration> {};

TEST_P(Refused, AlteredCopy) {
  Bytes bytes = bytes_of(path_from(GetParam().variable));
  ASSERT_GT(bytes.size(), 4096U);
  GetParam().alter(bytes);
  const std::string copy = written_copy(bytes, GetParam().name);
  expect_refused(copy, GetParam().message);
  std::remove(copy.c_str());
}

constexpr const char* kLibrary = "KT38IF_MACHO_LIBRARY";
constexpr const char* kRelocated = "KT38IF_MACHO_RELOCATED";

INSTANTIATE_TEST_SUITE_P(
    MachOImage, Refused,
    testing::Values(
        // x86_64 for arm64 and the other way round.
        Alteration{"other_cpu", kLibrary,
                   [](Bytes& bytes) {
                     write<std::uint32_t>(bytes, 4, read<std::uint32_t>(bytes, 4) ^ 0xBU);
                   },
                   "CPU type 0x"},
        Alteration{"not_macho", kLibrary, [](Bytes& bytes) { bytes[0] = 0; },
                   "not a 64-bit Mach-O file"},
        Alteration{"truncated", kLibrary, [](Bytes& bytes) { bytes.resize(64); },
                   "the file ends past its 64 bytes"},
        Alteration{"thread_local_flag", kLibrary,
                   [](Bytes& bytes) {
                     write<std::uint32_t>(bytes, 24, read<std::uint32_t>(bytes, 24) | 0x800000U);
                   },
                   "has thread-local data (MH_HAS_TLV_DESCRIPTORS)"},
        // The first section of __TEXT given the type of thread-local variables.
        Alteration{"thread_local_section", kLibrary,
                   [](Bytes& bytes) {
                     const std::size_t flags = command(bytes, kSegment64, "__TEXT") + 72 + 64;
                     write<std::uint32_t>(bytes, flags, 0x13);
                   },
                   "has thread-local data (section __text)"},
        Alteration{"binds", kLibrary,
                   [](Bytes& bytes) {
                     write<std::uint32_t>(bytes, command(bytes, kDyldInfoOnly) + 20, 1);
                   },
                   "binds symbols"},
        Alteration{"lazy_binds", kLibrary,
                   [](Bytes& bytes) {
                     write<std::uint32_t>(bytes, command(bytes, kDyldInfoOnly) + 36, 1);
                   },
                   "binds symbols"},
        Alteration{"chained_fixups", kLibrary,
                   [](Bytes& bytes) {
                     write<std::uint32_t>(bytes, command(bytes, kFunctionStarts), 0x80000034U);
                   },
                   "has chained fixups, which this loader does not apply"},
        Alteration{
            "unknown_command", kLibrary,
            [](Bytes& bytes) { write<std::uint32_t>(bytes, command(bytes, kDataInCode), 0x99); },
            "load command 0x99, which this loader does not apply"},
        Alteration{
            "initialiser_command", kLibrary,
            [](Bytes& bytes) { write<std::uint32_t>(bytes, command(bytes, kDataInCode), 0x1A); },
            "has an initialiser (LC_ROUTINES_64)"},
        // libSystem.B renamed libSystem.C, and libSystem loaded weakly.
        Alteration{"other_library", kLibrary,
                   [](Bytes& bytes) {
                     const std::size_t at = command(bytes, kLoadDylib);
                     bytes[at + read<std::uint32_t>(bytes, at + 8) + 19] = 'C';
                   },
                   "depends on /usr/lib/libSystem.C.dylib, not on libSystem alone"},
        Alteration{"weak_library", kLibrary,
                   [](Bytes& bytes) {
                     write<std::uint32_t>(bytes, command(bytes, kLoadDylib), 0x80000018U);
                   },
                   "names /usr/lib/libSystem.B.dylib (load command 0x80000018)"},
        Alteration{"segment_past_the_file", kLibrary,
                   [](Bytes& bytes) {
                     const std::size_t segment = command(bytes, kSegment64, "__LINKEDIT");
                     write<std::uint64_t>(bytes, segment + 48,
                                          read<std::uint64_t>(bytes, segment + 48) + 1);
                   },
                   "segment __LINKEDIT lies outside the file"},
        // The file's bytes of __TEXT more than its memory holds.
        Alteration{"file_size_past_vm_size", kLibrary,
                   [](Bytes& bytes) {
                     set_segment_field(bytes, "__TEXT", kVmSize,
                                       segment_field(bytes, "__TEXT", kFileSize) - 8);
                   },
                   "segment __TEXT lies outside the image"},
        // __TEXT, at offset 0, one byte short of the load commands.
        Alteration{"text_short_of_the_commands", kLibrary,
                   [](Bytes& bytes) {
                     set_segment_field(bytes, "__TEXT", kFileSize,
                                       32 + read<std::uint32_t>(bytes, 20) - 1);
                   },
                   "no segment maps the load commands"},
        Alteration{"overlapping_segments", kRelocated,
                   [](Bytes& bytes) {
                     set_segment_field(bytes, "__DATA_CONST", kVmAddress,
                                       segment_field(bytes, "__TEXT", kVmAddress));
                   },
                   "segments __TEXT and __DATA_CONST overlap"},
        // The table's addresses, from 0, now below every segment.
        Alteration{"rebase_to_below_the_image", kRelocated, shift_segments, ", outside the image"},
        Alteration{"writable_text", kLibrary,
                   [](Bytes& bytes) {
                     write<std::int32_t>(bytes, command(bytes, kSegment64, "__TEXT") + 60, 7);
                   },
                   "segment __TEXT is both writable and executable"},
        // The fixture's rebases: SET_TYPE_IMM 1, SET_SEGMENT_AND_OFFSET_ULEB
        // 1 at 0, DO_REBASE_IMM_TIMES 2, DONE.
        Alteration{"rebase_type", kRelocated,
                   [](Bytes& bytes) { bytes[rebase_opcodes(bytes)] = 0x12; },
                   "a rebase of type 2, which this loader does not apply"},
        Alteration{"rebase_in_no_segment", kRelocated,
                   [](Bytes& bytes) { bytes[rebase_opcodes(bytes) + 1] = 0x2F; },
                   "a rebase in segment 15, of 3"},
        Alteration{"rebase_in_text", kRelocated,
                   [](Bytes& bytes) { bytes[rebase_opcodes(bytes) + 1] = 0x20; },
                   "a rebase in the executable segment __TEXT"},
        Alteration{"rebase_past_its_segment", kRelocated,
                   [](Bytes& bytes) {
                     const std::size_t segment = command(bytes, kSegment64, "__DATA_CONST");
                     // 12 bytes: the second pointer would straddle its end.
                     write<std::uint64_t>(bytes, segment + 32, 12);
                     write<std::uint64_t>(bytes, segment + 48, 12);
                   },
                   "a rebase at 0x8 in segment __DATA_CONST lies outside it"},
        Alteration{"rebase_to_outside_the_image", kRelocated,
                   [](Bytes& bytes) {
                     const std::size_t segment = command(bytes, kSegment64, "__DATA_CONST");
                     write<std::uint64_t>(bytes, read<std::uint64_t>(bytes, segment + 40),
                                          0x7FFF00000000U);
                   },
                   "holds 0x7FFF00000000, outside the image"},
        Alteration{"rebase_opcode", kRelocated,
                   [](Bytes& bytes) { bytes[rebase_opcodes(bytes) + 3] = 0xC0; },
                   "rebase opcode 0xC0"}));

}  // namespace
}  // namespace kt38if::macho
