/*
 * Formats the arguments like printf and writes the result to standard output.
 */
#include "facecnn/log.h"

#include <cstdarg>
#include <cstdio>

namespace facecnn {

void Print(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
}

}  // namespace facecnn
