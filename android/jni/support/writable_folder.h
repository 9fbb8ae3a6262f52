#pragma once

#include <string>

namespace qohdr {

// Where unnamed dumps go: the first folder that takes a file, chosen once. That is the private one
// if there is one; cached GPU programs use platform::private_folder() and nothing else.
const std::string& getKernelFilePath();

}  // namespace qohdr
