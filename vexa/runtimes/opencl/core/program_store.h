// The files of programs/, as the build put them into the library.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vexa/utils/status.h"

namespace vexa {

struct OpenCLProgramInfo {
  std::vector<std::string> headers;  // the entries that go in front of this one
  std::string hash;                  // changes with the text and with those of the headers
  std::vector<uint8_t> scrambled_code;
};

// "common.h", and each program under its file's name without ".cl".
extern const std::map<std::string, OpenCLProgramInfo> kOpenclProgramMap;

// Both fail with VEXA_RUNTIME_ERROR for an unknown program.
VexaStatus AssembleProgramSource(const std::string& program_name, std::string* source);
VexaStatus LookupProgramHash(const std::string& program_name, std::string* hash);

}  // namespace vexa
