/*
 * Cuts and trims text by searching for delimiters and white space.
 */
#include "vexa/utils/string_util.h"

namespace vexa {
namespace {

constexpr const char* kWhiteSpace = " \t\f\v\n\r";

}  // namespace

std::vector<std::string> Split(const std::string& text, char delimiter) {
  std::vector<std::string> pieces;
  std::istringstream stream(text);
  // "a,,b," gives "a", "" and "b"; an empty text gives no pieces.
  for (std::string piece; std::getline(stream, piece, delimiter);) pieces.push_back(piece);
  return pieces;
}

void TrimInPlace(std::string* text) {
  text->erase(0, text->find_first_not_of(kWhiteSpace));
  // For blank text the line above erased everything; npos + 1 then wraps to 0, which is valid.
  text->erase(text->find_last_not_of(kWhiteSpace) + 1);
}

std::string ExtractTokenAfter(const std::string& text, const std::string& key) {
  const size_t found = text.find(key);
  if (found == std::string::npos) return {};
  const size_t start = text.find_first_not_of(kWhiteSpace, found + key.size());
  if (start == std::string::npos) return {};
  // Without white space after the word, the oversized count makes `substr` stop at the end.
  return text.substr(start, text.find_first_of(kWhiteSpace, start) - start);
}

}  // namespace vexa
