#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "vexa/runtimes/opencl/core/device_kind.h"
#include "vexa/runtimes/opencl/core/opencl_bindings.h"
#include "vexa/runtimes/opencl/gpu_context.h"

namespace vexa {

// What a program's binary is good for.
struct BuildTarget {
  cl::Context context;
  cl::Device device;
  DeviceKind kind;
  std::string platform_version;
  std::string platform_info;  // the platform's name, profile and version, and the engine's version
};

// Builds each program once for each set of options: from the GPU context's cache, else from its
// precompiled binaries, else from source. A program's key is its name followed by its options.
class ProgramBuilder {
 public:
  explicit ProgramBuilder(BuildTarget target) : target_(std::move(target)) {}

  // Loads the stores, and empties a cache that was written for another device or driver.
  void ValidateProgramCaches(const GPUContext& stores);

  // Any thread may call.
  VexaStatus BuildKernel(const GPUContext& stores, const std::string& program_name,
                         const std::string& kernel_name, const std::set<std::string>& built_options,
                         cl::Kernel* kernel);

  // Adds to the cache what has been compiled since the last call.
  void StoreCompiledPrograms(const GPUContext& stores);

 private:
  struct Request {
    std::string name;
    std::string key;
    std::string compiler_options;
  };

  bool CanKeepCache(KVStorage& cache, int reuse_policy) const;
  void LoadPrecompiledBinaries(KVStorage& binaries, bool quiet);

  std::optional<cl::Program> ObtainProgram(const GPUContext& stores, const Request& request);
  std::optional<cl::Program> LoadProgramFromCache(KVStorage* cache, const Request& request) const;
  std::optional<cl::Program> LoadProgramFromPrecompiledBinary(KVStorage* binaries,
                                                              const Request& request) const;
  std::optional<cl::Program> LoadBinary(KVStorage& store, const char* store_name,
                                        const Request& request) const;
  std::optional<cl::Program> CompileProgramFromSource(const Request& request) const;
  // Empty unless the compiler has refused a program that the driver made.
  std::string BuildErrors(const cl::Program& program) const;

  void StoreProgram(KVStorage& cache, const std::string& program_key) const;

  BuildTarget target_;
  std::string precompiled_binary_platform_info_;
  std::mutex program_build_mutex_;
  std::map<std::string, cl::Program> built_program_map_;
  std::set<std::string> programs_to_store_;
};

}  // namespace vexa
