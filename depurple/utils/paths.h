// Where the module may write. These folders may be shared with others, so what is later loaded as
// code goes to platform::private_folder() instead.
#pragma once

#include <cstdint>
#include <string>

namespace QoDeBlur {

// The first of the camera's folders and the working directory that takes a probe file, which stays
// there; else /sdcard, untried. The two differ in the probe's name.
std::string canWritePath();
std::string canWriteScenePath();

// Neither file is made.
std::string getKernelRepoPath();
std::string getLogFilePath();

// The low 32 bits of the size in bytes, or -1.
int32_t getFileSize(const std::string& path);

}  // namespace QoDeBlur
