#pragma once

#include <cstdarg>
#include <string>

namespace qohdr {

// printf into a string of whatever length it takes.
__attribute__((format(printf, 1, 2))) std::string format_text(const char* format, ...);
__attribute__((format(printf, 1, 0))) std::string vformat_text(const char* format,
                                                               va_list arguments);

// The decimal number that the text starts with, or 0.
int leading_integer(const std::string& text);

}  // namespace qohdr
