#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vexa {

// Writes a value as a stream does; a sequence becomes "[a, b, c]" and a plain code its number.
template <typename T>
void AppendText(std::ostream& stream, const T& value) {
  if constexpr (requires { value.begin(); } && !std::is_convertible_v<T, std::string_view>) {
    const char* separator = "";
    stream << '[';
    for (const auto& element : value) {
      stream << separator;
      AppendText(stream, element);
      separator = ", ";
    }
    stream << ']';
  } else if constexpr (std::is_enum_v<T>) {
    stream << static_cast<long long>(value);
  } else {
    stream << value;
  }
}

// The arguments' texts, one after the other.
template <typename... Args>
std::string MakeString(const Args&... args) {
  std::ostringstream stream;
  (AppendText(stream, args), ...);
  return stream.str();
}

// Keeps empty pieces, except after a trailing delimiter.
std::vector<std::string> Split(const std::string& text, char delimiter);

// Removes the white space at both ends.
void TrimInPlace(std::string* text);

// The word that follows the first `key`; empty if there is none.
std::string ExtractTokenAfter(const std::string& text, const std::string& key);

}  // namespace vexa
