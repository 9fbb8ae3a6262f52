// The engine's reports. They go to standard output, as they stand, whatever the camera's log level.
#pragma once

namespace facecnn {

__attribute__((format(printf, 1, 2))) void Print(const char* format, ...);

}  // namespace facecnn
