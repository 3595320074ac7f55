// Paths travel through the tools as UTF-8; Windows takes and gives them as
// UTF-16.  Only the wide-character calls reach files whose names lie outside
// the ANSI code page (a user folder named 用户, say).
#ifndef KT38IF_TOOLS_LOADER_WINDOWS_TEXT_H
#define KT38IF_TOOLS_LOADER_WINDOWS_TEXT_H

#if defined(_WIN32)
#include <windows.h>

#include <string>

namespace kt38if::host {

inline std::wstring wide_from_utf8(const std::string& text) {
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

inline std::string utf8_from_wide(const std::wstring& wide) {
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

}  // namespace kt38if::host

#endif
#endif
