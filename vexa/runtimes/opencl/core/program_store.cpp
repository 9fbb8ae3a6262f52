#include "vexa/runtimes/opencl/core/program_store.h"

#include <array>
#include <span>

#include "vexa/runtimes/opencl/core/scrambling.h"
#include "vexa/utils/check.h"

namespace vexa {
namespace {

constexpr const char* kCommonHeader = "common.h";

// Runs in the compiler, so the plain text never reaches the library.
template <size_t size>
consteval std::array<uint8_t, size - 1> Scrambled(const char (&text)[size]) {
  std::array<uint8_t, size - 1> bytes;
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = ScrambleProgramByte(text[i], i);
  return bytes;
}

std::map<std::string, OpenCLProgramInfo> ListPrograms() {
  std::map<std::string, OpenCLProgramInfo> programs;
  const auto add = [&](const std::string& name, const char* hash, std::span<const uint8_t> code) {
    OpenCLProgramInfo& info = programs[name] = {{}, hash, {code.begin(), code.end()}};
    if (name != kCommonHeader) info.headers = {kCommonHeader};
  };
#define VEXA_PROGRAM(name, hash, text)             \
  {                                                \
    static constexpr auto kCode = Scrambled(text); \
    add(name, hash, kCode);                        \
  }
#include "vexa/opencl_programs.inc"
#undef VEXA_PROGRAM
  return programs;
}

const OpenCLProgramInfo* FindProgram(const std::string& name) {
  const auto found = kOpenclProgramMap.find(name);
  if (found != kOpenclProgramMap.end()) return &found->second;
  VEXA_LOG(ERROR) << "Find program " << name << " failed.";
  return nullptr;
}

std::string TextOf(const OpenCLProgramInfo& info) {
  return UnscrambleProgramText({info.scrambled_code.begin(), info.scrambled_code.end()});
}

}  // namespace

const std::map<std::string, OpenCLProgramInfo> kOpenclProgramMap = ListPrograms();

VexaStatus AssembleProgramSource(const std::string& program_name, std::string* source) {
  VEXA_CHECK_NOTNULL(source)->clear();
  const OpenCLProgramInfo* program = FindProgram(program_name);
  if (program == nullptr) return VEXA_RUNTIME_ERROR;
  for (const std::string& name : program->headers) {
    if (const auto header = kOpenclProgramMap.find(name); header != kOpenclProgramMap.end()) {
      *source += TextOf(header->second);
    } else {
      VEXA_LOG(WARNING) << "Program header(" << name << ") is empty.";
    }
  }
  *source += TextOf(*program);
  return VEXA_SUCCESS;
}

VexaStatus LookupProgramHash(const std::string& program_name, std::string* hash_str) {
  VEXA_CHECK_NOTNULL(hash_str);
  const OpenCLProgramInfo* program = FindProgram(program_name);
  if (program == nullptr) return VEXA_RUNTIME_ERROR;
  *hash_str = program->hash;
  return VEXA_SUCCESS;
}

}  // namespace vexa
