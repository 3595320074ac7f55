// Text from outside the program (a path, an argument, the system's message)
// as the program shows it: control characters (a newline, a terminal
// escape) written as \xNN, so that every message stays one harmless line.
#ifndef KT38IF_TOOLS_TABLE_SHOWN_TEXT_H
#define KT38IF_TOOLS_TABLE_SHOWN_TEXT_H

#include <string>
#include <string_view>

namespace kt38if::table {

inline std::string shown(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char byte : text) {
    const auto character = static_cast<unsigned char>(byte);
    if (character < 0x20 || character == 0x7f) {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[character >> 4U];
      out += kHex[character & 0xfU];
    } else {
      out += byte;
    }
  }
  return out;
}

}  // namespace kt38if::table

#endif
