/*
 * Formats text through vasprintf, which sizes its own buffer, and reads numbers from text without
 * failing.
 */
#include "support/text.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace qohdr {

std::string format_text(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text = vformat_text(format, arguments);
  va_end(arguments);
  return text;
}

std::string vformat_text(const char* format, va_list arguments) {
  char* buffer = nullptr;
  // A failed format yields an empty string.
  if (vasprintf(&buffer, format, arguments) < 0) return {};
  const std::unique_ptr<char, decltype(&std::free)> owner(buffer, std::free);
  return buffer;
}

int leading_integer(const std::string& text) {
  // Where long has 64 bits, "3000000000" becomes 2147483647 instead of wrapping to a negative
  // number.
  return static_cast<int>(
      std::clamp<long>(std::strtol(text.c_str(), nullptr, 10), INT_MIN, INT_MAX));
}

}  // namespace qohdr
