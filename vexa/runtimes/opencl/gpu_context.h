#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "vexa/core/kv_storage.h"

namespace vexa {

class Tuner;

// Where a GPU context finds and keeps its programs and tuned parameters. The blobs are not copied:
// they must outlive the context.
struct GPUContextOptions {
  std::string storage_path;     // the folder of the program cache,
  std::string cache_full_path;  // unless its file is named here
  int cache_reuse_policy = 1;
  std::vector<std::string> binary_paths;     // precompiled programs: the first file that exists,
  std::span<const unsigned char> binary;     // unless they are given here
  std::string parameter_path;                // tuned parameters,
  std::span<const unsigned char> parameter;  // unless they are given here
};

// What the OpenCL side keeps across the engines of one host. It does not change once it is built.
class GPUContext {
 public:
  explicit GPUContext(const GPUContextOptions& options);

  std::shared_ptr<Tuner> tuner() const { return tuner_; }
  // Either may be null. Neither is loaded yet.
  std::shared_ptr<KVStorage> precompiled_binary_storage() const {
    return precompiled_binary_storage_;
  }
  std::shared_ptr<KVStorage> program_cache_storage() const { return program_cache_storage_; }
  int cache_reuse_policy() const { return cache_reuse_policy_; }

 private:
  std::shared_ptr<Tuner> tuner_;
  std::shared_ptr<KVStorage> precompiled_binary_storage_;
  std::shared_ptr<KVStorage> program_cache_storage_;
  int cache_reuse_policy_;
};

}  // namespace vexa
