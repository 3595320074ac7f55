#include "macho_image.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "mapped_bytes.h"

namespace kt38if::macho {
namespace {

constexpr std::uint32_t kMagic64 = 0xFEEDFACF;
constexpr std::uint32_t kFileTypeDylib = 6;
#if defined(__aarch64__)
constexpr std::uint32_t kCpuType = 0x0100000C;  // CPU_TYPE_ARM64
constexpr const char* kCpuName = "arm64";
#elif defined(__x86_64__)
constexpr std::uint32_t kCpuType = 0x01000007;  // CPU_TYPE_X86_64
constexpr const char* kCpuName = "x86_64";
#else
#error "the test Mach-O loader maps arm64 or x86_64 dylibs on the same processor"
#endif
constexpr std::size_t kHeaderSize = 32;
constexpr std::uint32_t kHeaderHasThreadLocals = 0x800000;  // MH_HAS_TLV_DESCRIPTORS

// Load commands.
constexpr std::uint32_t kRequiredByDyld = 0x80000000;  // LC_REQ_DYLD
constexpr std::uint32_t kSymtab = 0x2;
constexpr std::uint32_t kDysymtab = 0xB;
constexpr std::uint32_t kLoadDylib = 0xC;
constexpr std::uint32_t kIdDylib = 0xD;
constexpr std::uint32_t kSegment64 = 0x19;
constexpr std::uint32_t kRoutines64 = 0x1A;
constexpr std::uint32_t kUuid = 0x1B;
constexpr std::uint32_t kCodeSignature = 0x1D;
constexpr std::uint32_t kDyldInfo = 0x22;
constexpr std::uint32_t kDyldInfoOnly = 0x22 | kRequiredByDyld;
constexpr std::uint32_t kVersionMinMacos = 0x24;
constexpr std::uint32_t kFunctionStarts = 0x26;
constexpr std::uint32_t kDataInCode = 0x29;
constexpr std::uint32_t kSourceVersion = 0x2A;
constexpr std::uint32_t kBuildVersion = 0x32;
constexpr std::uint32_t kDyldExportsTrie = 0x33 | kRequiredByDyld;
constexpr std::uint32_t kDyldChainedFixups = 0x34 | kRequiredByDyld;
// The other commands that name a library: weak, re-exported, lazy, upward.
constexpr std::uint32_t kOtherDylibCommands[] = {0x18 | kRequiredByDyld, 0x1F | kRequiredByDyld,
                                                 0x20, 0x23 | kRequiredByDyld};
constexpr const char* kLibSystem = "/usr/lib/libSystem.B.dylib";

// Section types (the low byte of a section's flags) that dyld would act on.
constexpr std::uint32_t kSectionTypeMask = 0xFF;
constexpr std::uint32_t kModInitPointers = 0x9;
constexpr std::uint32_t kModTermPointers = 0xA;
constexpr std::uint32_t kFirstThreadLocal = 0x11;  // S_THREAD_LOCAL_REGULAR
constexpr std::uint32_t kLastThreadLocal = 0x15;   // S_THREAD_LOCAL_INIT_FUNCTION_POINTERS
constexpr std::uint32_t kInitOffsets = 0x16;

// Rebase opcodes: the high nibble, with an immediate in the low one.
constexpr unsigned kRebaseTypePointer = 1;
constexpr unsigned kRebaseDone = 0x00;
constexpr unsigned kRebaseSetType = 0x10;
constexpr unsigned kRebaseSetSegmentAndOffset = 0x20;
constexpr unsigned kRebaseAddAddress = 0x30;
constexpr unsigned kRebaseAddAddressScaled = 0x40;
constexpr unsigned kRebaseImmediateTimes = 0x50;
constexpr unsigned kRebaseUlebTimes = 0x60;
constexpr unsigned kRebaseAndAddAddress = 0x70;
constexpr unsigned kRebaseTimesSkipping = 0x80;

// Export trie flags.
constexpr std::uint64_t kExportKindMask = 0x3;
constexpr std::uint64_t kExportReexport = 0x8;
constexpr std::uint64_t kExportResolver = 0x10;

constexpr int kVmRead = 1;
constexpr int kVmWrite = 2;
constexpr int kVmExecute = 4;
// Far more than any library this loader maps needs; a corrupt size is
// refused before anything is mapped.
constexpr std::uint64_t kLargestImage = 1U << 30;

struct Segment {
  std::string name;
  std::uint64_t vmaddr;
  std::uint64_t vmsize;
  std::uint64_t fileoff;
  std::uint64_t filesize;
  int initprot;
};

std::string hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

using Bytes = test::MappedBytes<MachOLoadError>;

int protection_of(int vm_protection) {
  int protection = PROT_NONE;
  if ((vm_protection & kVmRead) != 0) {
    protection |= PROT_READ;
  }
  if ((vm_protection & kVmWrite) != 0) {
    protection |= PROT_WRITE;
  }
  if ((vm_protection & kVmExecute) != 0) {
    protection |= PROT_EXEC;
  }
  return protection;
}

// What a section's type would have dyld do that this loader does not.
void refuse_section_type(const std::string& where, const std::string& name, std::uint32_t flags) {
  const std::uint32_t type = flags & kSectionTypeMask;
  if (type == kModInitPointers || type == kModTermPointers || type == kInitOffsets) {
    throw MachOLoadError(where + " has initialisers or finalisers (section " + name + ")");
  }
  if (type >= kFirstThreadLocal && type <= kLastThreadLocal) {
    throw MachOLoadError(where + " has thread-local data (section " + name + ")");
  }
}

// What the load commands give the loader, each command checked as it is
// read: the segments that take memory, the rebase opcodes and the export
// trie (file offsets), and the commands' size.
struct LoadCommands {
  std::vector<Segment> segments;
  std::uint64_t rebase_offset = 0;
  std::uint64_t rebase_size = 0;
  bool has_exports = false;
  std::size_t export_offset = 0;
  std::size_t export_size = 0;
  std::uint32_t commands_size = 0;
};

LoadCommands read_load_commands(const Bytes& in_file, std::size_t file_size,
                                const std::string& path) {
  if (file_size < 4 || in_file.read<std::uint32_t>(0) != kMagic64) {
    throw MachOLoadError(path + ": not a 64-bit Mach-O file");
  }
  const auto cpu_type = in_file.read<std::uint32_t>(4);
  if (cpu_type != kCpuType) {
    throw MachOLoadError(path + ": CPU type " + hex(cpu_type) + ", not " + kCpuName + " (" +
                         hex(kCpuType) + ")");
  }
  if (in_file.read<std::uint32_t>(12) != kFileTypeDylib) {
    throw MachOLoadError(path + ": not a dylib");
  }
  const auto command_count = in_file.read<std::uint32_t>(16);
  const auto commands_size = in_file.read<std::uint32_t>(20);
  if ((in_file.read<std::uint32_t>(24) & kHeaderHasThreadLocals) != 0) {
    throw MachOLoadError(path + " has thread-local data (MH_HAS_TLV_DESCRIPTORS)");
  }
  const Bytes commands = in_file.part(kHeaderSize, commands_size, "the load commands");

  LoadCommands found;
  found.commands_size = commands_size;
  std::vector<Segment>& segments = found.segments;
  std::size_t at = 0;
  for (std::uint32_t i = 0; i < command_count; ++i) {
    const auto command = commands.read<std::uint32_t>(at);
    const auto size = commands.read<std::uint32_t>(at + 4);
    if (size < 8 || size % 8 != 0) {
      throw MachOLoadError(path + ": load command " + std::to_string(i + 1) + " of " +
                           std::to_string(size) + " bytes");
    }
    const Bytes body = commands.part(at, size, "a load command");
    if (command == kSegment64) {
      Segment segment{body.c_string(8).substr(0, 16), body.read<std::uint64_t>(24),
                      body.read<std::uint64_t>(32),   body.read<std::uint64_t>(40),
                      body.read<std::uint64_t>(48),   body.read<std::int32_t>(60)};
      const std::string where = path + ": segment " + segment.name;
      const auto section_count = body.read<std::uint32_t>(64);
      for (std::uint32_t s = 0; s < section_count; ++s) {
        const std::size_t section = 72 + 80 * static_cast<std::size_t>(s);
        refuse_section_type(path, body.c_string(section).substr(0, 16),
                            body.read<std::uint32_t>(section + 64));
      }
      if (segment.fileoff > file_size || segment.filesize > file_size - segment.fileoff) {
        throw MachOLoadError(where + " lies outside the file");
      }
      if (segment.filesize > segment.vmsize || segment.vmsize > kLargestImage ||
          segment.vmaddr > kLargestImage) {
        throw MachOLoadError(where + " lies outside the image");
      }
      if ((segment.initprot & kVmWrite) != 0 && (segment.initprot & kVmExecute) != 0) {
        throw MachOLoadError(where + " is both writable and executable");
      }
      if (segment.vmsize > 0) {
        segments.push_back(segment);
      }
    } else if (command == kDyldInfo || command == kDyldInfoOnly) {
      found.rebase_offset = body.read<std::uint32_t>(8);
      found.rebase_size = body.read<std::uint32_t>(12);
      if (body.read<std::uint32_t>(20) != 0 || body.read<std::uint32_t>(28) != 0 ||
          body.read<std::uint32_t>(36) != 0) {
        throw MachOLoadError(path + " binds symbols, which this loader does not resolve");
      }
      found.export_offset = body.read<std::uint32_t>(40);
      found.export_size = body.read<std::uint32_t>(44);
      found.has_exports = true;
    } else if (command == kDyldExportsTrie) {
      found.export_offset = body.read<std::uint32_t>(8);
      found.export_size = body.read<std::uint32_t>(12);
      found.has_exports = true;
    } else if (command == kLoadDylib) {
      const std::string name = body.c_string(body.read<std::uint32_t>(8));
      if (name != kLibSystem) {
        throw MachOLoadError(path + " depends on " + name + ", not on libSystem alone");
      }
    } else if (std::find(std::begin(kOtherDylibCommands), std::end(kOtherDylibCommands), command) !=
               std::end(kOtherDylibCommands)) {
      throw MachOLoadError(path + " names " + body.c_string(body.read<std::uint32_t>(8)) +
                           " (load command " + hex(command) + "), not libSystem alone");
    } else if (command == kRoutines64) {
      throw MachOLoadError(path + " has an initialiser (LC_ROUTINES_64)");
    } else if (command == kDyldChainedFixups) {
      throw MachOLoadError(path + " has chained fixups, which this loader does not apply");
    } else if (command != kSymtab && command != kDysymtab && command != kIdDylib &&
               command != kUuid && command != kCodeSignature && command != kVersionMinMacos &&
               command != kFunctionStarts && command != kDataInCode && command != kSourceVersion &&
               command != kBuildVersion) {
      throw MachOLoadError(path + ": load command " + hex(command) +
                           ", which this loader does not apply");
    }
    at += size;
  }
  if (segments.empty()) {
    throw MachOLoadError(path + ": no segments");
  }
  return found;
}

// Applies the rebase OPCODES to the image mapped at IMAGE (the segments
// from LOWEST to END, moved by SLIDE); returns how many it applied.
std::size_t apply_rebases(const Bytes& opcodes, const std::vector<Segment>& segments,
                          unsigned char* image, std::uint64_t lowest, std::uint64_t end,
                          std::uint64_t slide, const std::string& path) {
  // Rebases: each is a pointer-sized place in a segment that is not
  // executable (no text relocations), holding an address in the image.
  std::size_t rebases = 0;
  const std::size_t rebase_size = opcodes.size();
  unsigned type = 0;
  const Segment* segment = nullptr;
  std::uint64_t offset = 0;
  auto rebase = [&]() {
    if (segment == nullptr) {
      throw MachOLoadError(path + ": a rebase before its segment is set");
    }
    if (type != kRebaseTypePointer) {
      throw MachOLoadError(path + ": a rebase of type " + std::to_string(type) +
                           ", which this loader does not apply");
    }
    if (offset > segment->vmsize || segment->vmsize - offset < sizeof(std::uint64_t)) {
      throw MachOLoadError(path + ": a rebase at " + hex(offset) + " in segment " + segment->name +
                           " lies outside it");
    }
    if ((segment->initprot & kVmExecute) != 0) {
      throw MachOLoadError(path + ": a rebase in the executable segment " + segment->name);
    }
    unsigned char* place = image + (segment->vmaddr - lowest) + offset;
    std::uint64_t value = 0;
    std::memcpy(&value, place, sizeof value);
    if (value < lowest || value > end) {
      throw MachOLoadError(path + ": a rebase at " + hex(offset) + " in segment " + segment->name +
                           " holds " + hex(value) + ", outside the image");
    }
    value += slide;
    std::memcpy(place, &value, sizeof value);
    offset += sizeof value;
    ++rebases;
  };
  for (std::size_t next = 0; next < rebase_size;) {
    const auto byte = opcodes.read<unsigned char>(next++);
    const unsigned immediate = byte & 0x0FU;
    switch (byte & 0xF0U) {
      case kRebaseDone:
        next = rebase_size;
        break;
      case kRebaseSetType:
        type = immediate;
        break;
      case kRebaseSetSegmentAndOffset:
        if (immediate >= segments.size()) {
          throw MachOLoadError(path + ": a rebase in segment " + std::to_string(immediate) +
                               ", of " + std::to_string(segments.size()));
        }
        segment = &segments[immediate];
        offset = opcodes.uleb(next);
        break;
      case kRebaseAddAddress:
        offset += opcodes.uleb(next);
        break;
      case kRebaseAddAddressScaled:
        offset += immediate * sizeof(std::uint64_t);
        break;
      case kRebaseImmediateTimes:
        for (unsigned n = 0; n < immediate; ++n) {
          rebase();
        }
        break;
      case kRebaseUlebTimes:
        for (std::uint64_t n = opcodes.uleb(next); n > 0; --n) {
          rebase();
        }
        break;
      case kRebaseAndAddAddress:
        rebase();
        offset += opcodes.uleb(next);
        break;
      case kRebaseTimesSkipping: {
        const std::uint64_t count = opcodes.uleb(next);
        const std::uint64_t skip = opcodes.uleb(next);
        for (std::uint64_t n = 0; n < count; ++n) {
          rebase();
          offset += skip;
        }
        break;
      }
      default:
        throw MachOLoadError(path + ": rebase opcode " + hex(byte) +
                             ", which this loader does not apply");
    }
  }
  return rebases;
}

}  // namespace

MachOImage::MachOImage(const std::string& path) : path_(path) {
  const std::vector<unsigned char> file = test::read_whole_file<MachOLoadError>(path);
  const Bytes in_file(file.data(), file.size(), path_, "the file");

  const LoadCommands commands = read_load_commands(in_file, file.size(), path);
  const std::vector<Segment>& segments = commands.segments;
  const std::uint32_t commands_size = commands.commands_size;
  export_offset_ = commands.export_offset;
  export_size_ = commands.export_size;

  // The image spans the segments; the one holding the file's first bytes
  // holds the Mach header, whose address the exports are counted from.
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  std::uint64_t lowest = segments.front().vmaddr;
  std::uint64_t end = 0;
  const Segment* header_segment = nullptr;
  for (const Segment& segment : segments) {
    if (segment.vmaddr % page != 0) {
      throw MachOLoadError(path + ": segment " + segment.name + " at " + hex(segment.vmaddr) +
                           ", not on a page of this system");
    }
    lowest = std::min(lowest, segment.vmaddr);
    end = std::max(end, segment.vmaddr + segment.vmsize);
    if (segment.fileoff == 0 && segment.filesize >= kHeaderSize + commands_size) {
      header_segment = &segment;
    }
  }
  if (header_segment == nullptr) {
    throw MachOLoadError(path + ": no segment maps the load commands");
  }
  for (std::size_t i = 0; i < segments.size(); ++i) {
    for (std::size_t j = i + 1; j < segments.size(); ++j) {
      if (segments[i].vmaddr < segments[j].vmaddr + segments[j].vmsize &&
          segments[j].vmaddr < segments[i].vmaddr + segments[i].vmsize) {
        throw MachOLoadError(path + ": segments " + segments[i].name + " and " + segments[j].name +
                             " overlap");
      }
    }
  }
  preferred_base_ = header_segment->vmaddr;
  header_offset_ = static_cast<std::size_t>(header_segment->vmaddr - lowest);
  image_size_ = static_cast<std::size_t>((end - lowest + page - 1) / page * page);

  // A dylib's preferred address is usually 0, which the kernel never gives.
  mapping_.emplace(path, image_size_, preferred_base_, header_offset_);
  image_ = mapping_->data();
  std::vector<test::ImagePiece> pieces;
  for (const Segment& segment : segments) {
    pieces.push_back({"segment " + segment.name, segment.vmaddr - lowest, segment.fileoff,
                      segment.filesize, segment.vmsize, protection_of(segment.initprot)});
    mapping_->copy(file, pieces.back());
  }
  rebases_ = apply_rebases(
      in_file.part(commands.rebase_offset, commands.rebase_size, "the rebase opcodes"), segments,
      image_, lowest, end, base() - preferred_base_, path);

  // The export trie, read later from the mapped __LINKEDIT.
  if (!commands.has_exports) {
    throw MachOLoadError(path + ": no export trie");
  }
  const Segment* holder = nullptr;
  for (const Segment& candidate : segments) {
    if (export_offset_ >= candidate.fileoff &&
        export_offset_ + export_size_ <= candidate.fileoff + candidate.filesize) {
      holder = &candidate;
    }
  }
  if (holder == nullptr) {
    throw MachOLoadError(path + ": the export trie lies outside the segments");
  }
  export_offset_ =
      static_cast<std::size_t>(holder->vmaddr - lowest + export_offset_ - holder->fileoff);

  for (const test::ImagePiece& piece : pieces) {
    mapping_->protect(piece, page);
  }
}

MachOImage::~MachOImage() = default;

void* MachOImage::export_address(const std::string& name) const {
  const Bytes trie(image_ + export_offset_, export_size_, path_, "the export trie");
  std::size_t node = 0;
  std::size_t matched = 0;
  for (;;) {
    std::size_t at = node;
    const std::uint64_t terminal_size = trie.uleb(at);
    if (matched == name.size()) {
      if (terminal_size == 0) {
        break;
      }
      const std::uint64_t flags = trie.uleb(at);
      if ((flags & kExportReexport) != 0) {
        throw MachOLoadError(path_ + ": " + name + " is re-exported from another library");
      }
      if ((flags & kExportResolver) != 0) {
        throw MachOLoadError(path_ + ": " + name + " has a resolver");
      }
      if ((flags & kExportKindMask) != 0) {
        throw MachOLoadError(path_ + ": " + name + " is not a regular symbol (kind " +
                             std::to_string(flags & kExportKindMask) + ")");
      }
      const std::uint64_t address = trie.uleb(at);
      if (address >= image_size_ - header_offset_) {
        throw MachOLoadError(path_ + ": " + name + " at " + hex(address) + ", outside the image");
      }
      return image_ + header_offset_ + address;
    }
    if (terminal_size > export_size_) {
      break;
    }
    at += static_cast<std::size_t>(terminal_size);
    const auto children = trie.read<unsigned char>(at++);
    bool descended = false;
    for (unsigned child = 0; child < children && !descended; ++child) {
      const std::string edge = trie.c_string(at);
      at += edge.size() + 1;
      const std::uint64_t child_node = trie.uleb(at);
      if (edge.empty()) {
        throw MachOLoadError(path_ + ": the export trie has an empty edge");
      }
      if (name.compare(matched, edge.size(), edge) == 0) {
        matched += edge.size();
        node = static_cast<std::size_t>(child_node);
        descended = true;
      }
    }
    if (!descended) {
      break;
    }
  }
  throw MachOLoadError(path_ + ": no export " + name);
}

}  // namespace kt38if::macho
