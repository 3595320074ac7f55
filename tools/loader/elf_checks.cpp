// The checks of an ELF library file's bytes, through bounded reads.
#include <elf.h>

#include <array>
#include <cstring>
#include <string>

#include "file_checks.h"
#include "file_limits.h"
#include "routine_table.h"

namespace kt38if::host {
namespace {

#if defined(__x86_64__)
constexpr Elf64_Half kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr Elf64_Half kMachine = EM_AARCH64;
#else
#error "the ELF machine of this processor is not known"
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char kByteOrder = ELFDATA2MSB;
#endif
static_assert(sizeof(void*) == 8, "the tools read 64-bit ELF files only");

// Each of the three public checks starts here and reads the header anew, so no state passes
// between them. A file too short for a whole header gets the same message as one with the wrong
// magic.
Elf64_Ehdr read_header(const FileReader& file, const std::string& path) {
  Elf64_Ehdr header{};
  if (!file.read(0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    throw LoadError("cannot load library " + path + ": not an ELF file");
  }
  // The later code uses header fields as they lie in memory, without swapping bytes, so a file of
  // the other byte order has to stop here.
  if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != kByteOrder ||
      header.e_machine != kMachine) {
    throw LoadError("cannot load library " + path +
                    ": an ELF file for another kind of processor (class, byte order or machine)");
  }
  return header;
}

// Every program header, read through `each`; false when one cannot be read.
template <typename Each>
bool for_each_segment(const FileReader& file, const Elf64_Ehdr& header, Each each) {
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    if (!file.read(header.e_phoff + std::uint64_t{i} * sizeof segment, &segment)) {
      return false;
    }
    each(segment);
  }
  return true;
}

// Marks in `found` each routine a dynamic symbol table defines as a global
// function.
void find_in_table(const FileReader& file, const std::string& path, const Elf64_Shdr& symbols,
                   const Elf64_Shdr& strings, std::array<bool, kRoutineCount>& found) {
  const std::uint64_t entries = symbols.sh_size / sizeof(Elf64_Sym);
  if (entries > kMostTableEntries) {
    not_a_library(
        path, "its symbol table has more than " + std::to_string(kMostTableEntries) + " entries");
  }
  std::size_t count = 0;
  // The count rises once per routine, as a duplicate finds its flag already set, so reaching
  // kRoutineCount means all are found and the rest of the table can be skipped.
  for (std::uint64_t k = 0; k < entries && count < kRoutineCount; ++k) {
    Elf64_Sym symbol{};
    // A name offset at or past the end of the string table skips the symbol; this also keeps the
    // subtraction for `left` from wrapping.
    if (!file.read(symbols.sh_offset + k * sizeof symbol, &symbol) ||
        symbol.st_name >= strings.sh_size) {
      continue;
    }
    char name[kLongestRoutineName + 1] = {};
    const std::uint64_t left = strings.sh_size - symbol.st_name;
    // Near the end of the string table fewer bytes may remain than the buffer holds: with a table
    // of 100 bytes and st_name 95, only 5 are read. The buffer's extra byte keeps a longer name
    // distinct from the longest routine name.
    const std::size_t length = left < sizeof name ? static_cast<std::size_t>(left) : sizeof name;
    if (!file.read(strings.sh_offset + symbol.st_name, name, length)) {
      continue;
    }
    const int index = routine_index(name, length);
    // A symbol the file merely imports has the section SHN_UNDEF, and a weak or data symbol fails
    // one of the other two tests, so none of these counts as a routine.
    const bool defined_function = symbol.st_shndx != SHN_UNDEF &&
                                  ELF64_ST_BIND(symbol.st_info) == STB_GLOBAL &&
                                  ELF64_ST_TYPE(symbol.st_info) == STT_FUNC;
    if (index >= 0 && defined_function && !found[static_cast<std::size_t>(index)]) {
      found[static_cast<std::size_t>(index)] = true;
      ++count;
    }
  }
}

// The same for the first section of type SHT_DYNSYM, the one table a
// library has: every other section may claim the same table again.
void find_routines(const FileReader& file, const std::string& path, const Elf64_Ehdr& header,
                   std::array<bool, kRoutineCount>& found) {
  if (header.e_shentsize != sizeof(Elf64_Shdr)) {
    return;
  }
  // sh_link comes from the file and may be any number, so the index is tested against e_shnum
  // before it becomes an offset.
  const auto section = [&](unsigned i, Elf64_Shdr* out) {
    return i < header.e_shnum && file.read(header.e_shoff + std::uint64_t{i} * sizeof *out, out);
  };
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr symbols{};
    if (!section(i, &symbols)) {
      return;
    }
    if (symbols.sh_type != SHT_DYNSYM) {
      continue;
    }
    Elf64_Shdr strings{};
    if (symbols.sh_entsize != sizeof(Elf64_Sym) || !section(symbols.sh_link, &strings) ||
        !within(file.size(), symbols.sh_offset, symbols.sh_size) ||
        !within(file.size(), strings.sh_offset, strings.sh_size)) {
      return;
    }
    find_in_table(file, path, symbols, strings, found);
    return;
  }
}

// Rounds up to a multiple of 4, the padding of note names and descriptions: 7 gives 8, and 8 stays
// 8. The 32-bit sizes widen to 64 bits first, so the sum cannot wrap.
constexpr std::uint64_t aligned(std::uint64_t n) { return n + ((4 - n % 4) % 4); }

// The description of the note of type 1 owned by "kt38if" in one note
// segment, cut after kLongestVersion + 1 characters; empty if none.  Each
// note looked at takes one from `notes_left`, shared by every segment.
std::string note_version(const FileReader& file, const Elf64_Phdr& segment,
                         std::uint64_t& notes_left) {
  const std::uint64_t end = segment.p_offset + segment.p_filesz;  // inside the file
  std::uint64_t offset = segment.p_offset;
  // `offset` never passes `end`, so end - offset cannot wrap; each round moves on by at least the
  // size of a note header.
  for (; notes_left > 0 && end - offset >= sizeof(Elf64_Nhdr); --notes_left) {
    Elf64_Nhdr note{};
    if (!file.read(offset, &note)) {
      return {};
    }
    const std::uint64_t name = offset + sizeof note;
    if (aligned(note.n_namesz) > end - name) {
      return {};
    }
    const std::uint64_t description = name + aligned(note.n_namesz);
    // The unpadded size is tested here, so a last note without its padding can still match; the
    // padded size matters only for stepping to the next note.
    if (note.n_descsz > end - description) {
      return {};
    }
    char owner[7] = {};
    if (note.n_type == 1 && note.n_namesz == sizeof owner && file.read(name, owner, sizeof owner) &&
        std::memcmp(owner, "kt38if", sizeof owner) == 0) {
      // One character more than a version may have: a 40-character text comes back as 33, which
      // LibraryFile::version can tell from a valid 32.
      char text[kLongestVersion + 1] = {};
      const std::size_t length =
          note.n_descsz < sizeof text ? static_cast<std::size_t>(note.n_descsz) : sizeof text;
      if (!file.read(description, text, length)) {
        return {};
      }
      // strnlen ends the text at its first NUL, or at `length` when the note stores none.
      return {text, strnlen(text, length)};
    }
    if (aligned(note.n_descsz) > end - description) {
      return {};
    }
    offset = description + aligned(note.n_descsz);
  }
  return {};
}

}  // namespace

void check_file_layout(const FileReader& file, const std::string& path) {
  const Elf64_Ehdr header = read_header(file, path);
  if (header.e_phentsize != sizeof(Elf64_Phdr) ||
      !within(file.size(), header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(Elf64_Phdr))) {
    damaged(path, "its program headers reach past the end of the file");
  }
  bool inside = true;
  const bool read = for_each_segment(file, header, [&](const Elf64_Phdr& segment) {
    if ((segment.p_type == PT_LOAD || segment.p_type == PT_NOTE) &&
        !within(file.size(), segment.p_offset, segment.p_filesz)) {
      inside = false;
    }
  });
  if (!read || !inside) {
    damaged(path, "a segment reaches past the end of the file");
  }
  // The system loader reads the dynamic section where it is mapped: one
  // outside every loadable segment would be read from unmapped memory.  One
  // at most, so that the check stays linear in the program headers.
  Elf64_Phdr dynamic{};
  unsigned dynamic_count = 0;
  for_each_segment(file, header, [&](const Elf64_Phdr& segment) {
    if (segment.p_type == PT_DYNAMIC) {
      dynamic = segment;
      ++dynamic_count;
    }
  });
  if (dynamic_count > 1) {
    damaged(path, "it has more than one dynamic section");
  }
  // A file with no dynamic section has nothing to place and passes.
  bool loaded = dynamic_count == 0;
  for_each_segment(file, header, [&](const Elf64_Phdr& segment) {
    // The section has to fit the same loadable segment both in memory and in the file. The >=
    // tests come first so that the differences cannot wrap. With a segment at 0x1000 of memory
    // size 0x500, a section at 0x1400 may have up to 0x100 bytes: the difference is 0x400, and
    // 0x100 is what remains.
    loaded =
        loaded || (segment.p_type == PT_LOAD && dynamic.p_vaddr >= segment.p_vaddr &&
                   within(segment.p_memsz, dynamic.p_vaddr - segment.p_vaddr, dynamic.p_memsz) &&
                   dynamic.p_offset >= segment.p_offset &&
                   within(segment.p_filesz, dynamic.p_offset - segment.p_offset, dynamic.p_filesz));
  });
  if (!loaded) {
    damaged(path, "its dynamic section lies outside every loadable segment");
  }
}

void check_routines(const FileReader& file, const std::string& path) {
  const Elf64_Ehdr header = read_header(file, path);
  std::array<bool, kRoutineCount> found{};
  find_routines(file, path, header, found);
  for (std::size_t i = 0; i < kRoutineCount; ++i) {
    if (!found[i]) {
      not_a_library(path, std::string("it lacks the routine ") + kRoutines[i].name +
                              " as a defined global function");
    }
  }
}

std::string file_version(const FileReader& file, const std::string& path) {
  const Elf64_Ehdr header = read_header(file, path);
  std::uint64_t notes_left = kMostTableEntries;
  std::string version;
  for_each_segment(file, header, [&](const Elf64_Phdr& segment) {
    // The first segment that yields a version wins; later ones are still visited but not searched.
    if (version.empty() && segment.p_type == PT_NOTE) {
      version = note_version(file, segment, notes_left);
    }
  });
  return version;
}

}  // namespace kt38if::host
