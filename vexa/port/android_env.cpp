/*
 * Provides the process-wide environment, whose core frequencies show isolated cores as 0 and which
 * can list the calling thread's stack. For a back trace the unwinder calls CollectFrame once per
 * frame to fill a StackWalk, and the addresses are given names only after the walk has ended.
 */
#include "vexa/port/android_env.h"

#include <dlfcn.h>
#include <unwind.h>

#include <cstdlib>
#include <fstream>

#include "vexa/utils/check.h"

namespace vexa {
namespace {

struct StackWalk {
  int frames_left;
  std::vector<const void*> addresses;
};

_Unwind_Reason_Code CollectFrame(_Unwind_Context* context, void* argument) {
  auto& walk = *static_cast<StackWalk*>(argument);
  const uintptr_t address = _Unwind_GetIP(context);
  if (address == 0) return _URC_NO_REASON;
  // Tested before the frame is stored: with a limit of 2 the third frame ends the walk, and a
  // limit of 0 or less stores none. Frames without an address were skipped above and don't count.
  if (walk.frames_left-- <= 0) return _URC_END_OF_STACK;
  walk.addresses.push_back(reinterpret_cast<const void*>(address));
  return _URC_NO_REASON;
}

const char* SymbolAt(const void* address) {
  Dl_info info{};
  // dladdr knows only dynamic symbols, so a static function may come out without a name. Names are
  // as the linker has them, mangled for C++.
  return dladdr(address, &info) != 0 && info.dli_sname != nullptr ? info.dli_sname : "";
}

}  // namespace

Env* Env::Default() {
  // Built in place and never destroyed, so that static destructors can still log.
  alignas(AndroidEnv) static std::byte storage[sizeof(AndroidEnv)];
  // A local static is initialized once, even if several threads get here first together.
  static Env* const env = new (storage) AndroidEnv;
  return env;
}

VexaStatus AndroidEnv::GetCPUMaxFreq(std::vector<float>* max_freqs) {
  VEXA_RETURN_IF_ERROR(LinuxBaseEnv::GetCPUMaxFreq(max_freqs));
  for (size_t core = 0; core < max_freqs->size(); ++core) {
    std::ifstream file(CorePath(core, "isolate"));
    std::string line;
    // A core whose file is missing, empty or not a number keeps its frequency; only a nonzero
    // number such as 1 sets it to 0.
    if (std::getline(file, line) && std::strtol(line.c_str(), nullptr, 0) != 0) {
      (*max_freqs)[core] = 0;
    }
  }
  return VEXA_SUCCESS;
}

std::vector<std::string> AndroidEnv::GetBackTrace(int max_frames) {
  StackWalk walk{max_frames, {}};
  _Unwind_Backtrace(CollectFrame, &walk);
  std::vector<std::string> lines;
  for (const void* address : walk.addresses) {
    lines.push_back(MakeString("pc ", address, " ", SymbolAt(address)));
  }
  return lines;
}

std::unique_ptr<MallocLogger> AndroidEnv::NewMallocLogger(std::ostringstream* stream,
                                                          const std::string& name) {
  return std::make_unique<AndroidMallocLogger>(stream, name);
}

}  // namespace vexa
