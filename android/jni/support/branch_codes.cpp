/*
 * Writes branch codes into the debug record's fixed-size text fields.
 */
#include "support/branch_codes.h"

#include <algorithm>
#include <span>

namespace qohdr {
namespace {

void write_field(std::span<char> field, std::string_view text) {
  // Clearing the whole field removes a longer earlier code and leaves a terminator after the copy,
  // which cuts overlong text.
  std::ranges::fill(field, '\0');
  text.copy(field.data(), field.size() - 1);
}

}  // namespace

void record_implement_branch(exif_needed_info& debug_info, std::string_view code) {
  write_field(debug_info.implement_branch, code);
}

void record_normalize_branch(exif_needed_info& debug_info, std::string_view code) {
  write_field(debug_info.normalize_branch, code);
}

}  // namespace qohdr
