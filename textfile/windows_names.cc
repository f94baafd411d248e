/*
 * Converts names between UTF-8 and UTF-16 by calling the system twice, first with no buffer to
 * learn the length, then to fill a string of that size.
 */
#include "textfile/windows_names.h"

#include <windows.h>

namespace iso2tlv {

std::optional<std::wstring> wideName(std::string_view name) {
  // The system call returns 0 for a zero size as well as for bad bytes, so an empty name must be
  // answered before that test.
  if (name.empty()) return std::wstring();
  const int size = static_cast<int>(name.size());
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
  if (length == 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, wide.data(), length);
  return wide;
}

std::string utf8Text(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

}  // namespace iso2tlv
