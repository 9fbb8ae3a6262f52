/*
 * Builds the tuner and opens the two program stores that a context hands out, each from the most
 * specific source that the options name. A store for which the options name nothing usable stays
 * null.
 */
#include "vexa/runtimes/opencl/gpu_context.h"

#include <filesystem>

#include "vexa/runtimes/opencl/core/tuner.h"

namespace vexa {
namespace {

constexpr const char* kProgramCacheFile = "vexa_cl_compiled_program.bin";

std::shared_ptr<KVStorage> OpenProgramCache(const GPUContextOptions& options) {
  if (!options.cache_full_path.empty()) {
    return std::make_shared<FileStorage>(options.cache_full_path);
  }
  if (options.storage_path.empty()) return nullptr;
  return FileStorageFactory(options.storage_path).CreateStorage(kProgramCacheFile);
}

std::shared_ptr<KVStorage> OpenPrecompiledPrograms(const GPUContextOptions& options) {
  // The test is on the pointer, not the size, so a blob that is given hides the paths even if its
  // length is 0.
  if (options.binary.data() != nullptr) {
    return std::make_shared<ReadOnlyByteStreamStorage>(options.binary.data(),
                                                       options.binary.size());
  }
  for (const std::string& path : options.binary_paths) {
    // With an error code, a path that cannot be examined counts as no file and the search goes on,
    // where the other overload would throw.
    std::error_code ignored;
    if (std::filesystem::is_regular_file(path, ignored)) return std::make_shared<FileStorage>(path);
  }
  return nullptr;
}

}  // namespace

GPUContext::GPUContext(const GPUContextOptions& options)
    : tuner_(std::make_shared<Tuner>(options.parameter_path, options.parameter)),
      precompiled_binary_storage_(OpenPrecompiledPrograms(options)),
      program_cache_storage_(OpenProgramCache(options)),
      cache_reuse_policy_(options.cache_reuse_policy) {}

}  // namespace vexa
