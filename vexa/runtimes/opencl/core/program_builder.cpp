#include "vexa/runtimes/opencl/core/program_builder.h"

#include "vexa/runtimes/opencl/core/program_store.h"
#include "vexa/runtimes/opencl/core/tuner.h"
#include "vexa/utils/check.h"

namespace vexa {
namespace {

// Beside each program's key with its binary, a store has these.
constexpr const char* kPlatformKey = "vexa_opencl_precompiled_platform_info_key";
constexpr const char* kDeviceKey = "vexa_opencl_precompiled_device_name_key";
constexpr const char* kHashKeyPrefix = "program_hash_ ";

constexpr const char* kFixedOptions = " -Werror -cl-mad-enable -cl-fast-relaxed-math";
constexpr int kReuseOnSameGpu = 1;  // the policy that lets a cache outlive a driver update

// Empty if there is none.
std::string FindText(KVStorage& store, const std::string& key) {
  const KVStorage::Value* value = store.Find(key);
  return value != nullptr ? std::string(value->begin(), value->end()) : "";
}

void InsertText(KVStorage& store, const std::string& key, const std::string& text) {
  store.Insert(key, {text.begin(), text.end()});
}

}  // namespace

void ProgramBuilder::ValidateProgramCaches(const GPUContext& stores) {
  const bool tuning = stores.tuner()->tuning_mode();
  std::string cached_platform;
  if (const auto cache = stores.program_cache_storage()) {
    if (cache->Load() != 0 && !tuning) {
      VEXA_LOG(WARNING) << "Load OpenCL cached compiled kernel file failed. Please make sure the "
                           "storage directory exist, the file is not modified illegally, and you "
                           "have Write&Read permission";
    }
    cached_platform = FindText(*cache, kPlatformKey);
    if (!CanKeepCache(*cache, stores.cache_reuse_policy())) cache->Clear();
  }
  const auto binaries = stores.precompiled_binary_storage();
  if (binaries != nullptr && cached_platform != target_.platform_info) {
    LoadPrecompiledBinaries(*binaries, tuning);
  }
}

bool ProgramBuilder::CanKeepCache(KVStorage& cache, int reuse_policy) const {
  if (cache.Find(kPlatformKey) == nullptr) return true;
  const std::string& device = target_.kind.identity;
  if (device.empty() || device != FindText(cache, kDeviceKey)) return false;
  const std::string platform = FindText(cache, kPlatformKey);
  return platform == target_.platform_info ||
         (reuse_policy == kReuseOnSameGpu &&
          IsCachedDriverCompatible(target_.kind.gpu_type, target_.platform_version, platform));
}

void ProgramBuilder::LoadPrecompiledBinaries(KVStorage& binaries, bool quiet) {
  if (binaries.Load() != 0 && !quiet) {
    VEXA_LOG(WARNING) << "Load OpenCL precompiled kernel file failed. Please make sure the storage "
                         "directory exist and you have Write&Read permission";
  }
  precompiled_binary_platform_info_ = FindText(binaries, kPlatformKey);
  if (precompiled_binary_platform_info_.empty()) {
    VEXA_VLOG(1) << "There is no precompiled OpenCL binary in all OpenCL binary paths.";
  }
}

VexaStatus ProgramBuilder::BuildKernel(const GPUContext& stores, const std::string& program_name,
                                       const std::string& kernel_name,
                                       const std::set<std::string>& built_options,
                                       cl::Kernel* kernel) {
  std::string options;
  for (const std::string& option : built_options) options += " " + option;
  const Request request = {program_name, program_name + options, options + kFixedOptions};

  const std::lock_guard lock(program_build_mutex_);
  auto built = built_program_map_.find(request.key);
  if (built == built_program_map_.end()) {
    std::optional<cl::Program> program = ObtainProgram(stores, request);
    if (!program) return VEXA_OUT_OF_RESOURCES;
    built = built_program_map_.emplace(request.key, std::move(*program)).first;
  }
  cl_int error = CL_SUCCESS;
  *kernel = cl::Kernel(built->second, kernel_name.c_str(), &error);
  return StatusOf(error);
}

std::optional<cl::Program> ProgramBuilder::ObtainProgram(const GPUContext& stores,
                                                         const Request& request) {
  auto program = LoadProgramFromCache(stores.program_cache_storage().get(), request);
  if (program) return program;
  program = LoadProgramFromPrecompiledBinary(stores.precompiled_binary_storage().get(), request);
  if (program) return program;
  program = CompileProgramFromSource(request);
  if (program) programs_to_store_.insert(request.key);
  return program;
}

std::optional<cl::Program> ProgramBuilder::LoadProgramFromCache(KVStorage* cache,
                                                                const Request& request) const {
  std::string source_hash;
  if (cache == nullptr || !LookupProgramHash(request.name, &source_hash).ok() ||
      FindText(*cache, kHashKeyPrefix + request.key) != source_hash) {
    return std::nullopt;
  }
  return LoadBinary(*cache, "Cache", request);
}

std::optional<cl::Program> ProgramBuilder::LoadProgramFromPrecompiledBinary(
    KVStorage* binaries, const Request& request) const {
  if (binaries == nullptr) return std::nullopt;
  if (precompiled_binary_platform_info_ != target_.platform_info) {
    VEXA_VLOG(3) << "precompiled OpenCL binary version " << precompiled_binary_platform_info_
                 << " is not same with current version";
    return std::nullopt;
  }
  return LoadBinary(*binaries, "precompiled binary", request);
}

std::optional<cl::Program> ProgramBuilder::LoadBinary(KVStorage& store, const char* store_name,
                                                      const Request& request) const {
  const KVStorage::Value* binary = store.Find(request.key);
  if (binary == nullptr) return std::nullopt;
  cl_int error = CL_SUCCESS;
  cl::Program program(target_.context, {target_.device}, {*binary}, nullptr, &error);
  if (error == CL_SUCCESS) error = program.build(target_.device, request.compiler_options.c_str());
  if (error == CL_SUCCESS) {
    VEXA_VLOG(3) << "Program from " << store_name << ": " << request.key;
    return program;
  }
  if (const std::string log = BuildErrors(program); !log.empty()) {
    VEXA_LOG(INFO) << "Program build log: " << log;
  }
  VEXA_LOG(WARNING) << "Build program " << request.key << " from " << store_name
                    << " failed:" << error;
  return std::nullopt;
}

std::optional<cl::Program> ProgramBuilder::CompileProgramFromSource(const Request& request) const {
  std::string source;
  if (!AssembleProgramSource(request.name, &source).ok() || source.empty()) return std::nullopt;
  cl_int error = CL_SUCCESS;
  cl::Program program(target_.context, source, false, &error);
  if (error == CL_SUCCESS) error = program.build(target_.device, request.compiler_options.c_str());
  if (error == CL_SUCCESS) {
    VEXA_VLOG(3) << "Program from source: " << request.key;
    return program;
  }
  if (const std::string log = BuildErrors(program); !log.empty()) {
    VEXA_LOG(ERROR) << "Program build log: " << log;
  }
  VEXA_LOG(ERROR) << "Build program " << request.name << " from source failed: " << error;
  return std::nullopt;
}

std::string ProgramBuilder::BuildErrors(const cl::Program& program) const {
  if (program() == nullptr) return "";  // the driver did not take the source or the binary
  cl_build_status status = CL_BUILD_NONE;
  program.getBuildInfo(target_.device, CL_PROGRAM_BUILD_STATUS, &status);
  return status == CL_BUILD_ERROR ? program.getBuildInfo<CL_PROGRAM_BUILD_LOG>(target_.device) : "";
}

void ProgramBuilder::StoreCompiledPrograms(const GPUContext& stores) {
  const std::lock_guard lock(program_build_mutex_);
  const auto cache = stores.program_cache_storage();
  if (cache == nullptr || programs_to_store_.empty()) return;

  InsertText(*cache, kDeviceKey, target_.kind.identity);
  for (const std::string& program_key : programs_to_store_) StoreProgram(*cache, program_key);
  InsertText(*cache, kPlatformKey, target_.platform_info);
  if (cache->Flush() != 0) {
    VEXA_LOG(ERROR) << "Store OPENCL compiled kernel to file failed. Please make sure the storage "
                       "directory exist and you have Write&Read permission";
  }
  programs_to_store_.clear();
}

void ProgramBuilder::StoreProgram(KVStorage& cache, const std::string& program_key) const {
  cl_int error = CL_SUCCESS;
  const auto binaries = built_program_map_.at(program_key).getInfo<CL_PROGRAM_BINARIES>(&error);
  if (!StatusOf(error).ok() || binaries.empty()) return;
  cache.Insert(program_key, binaries.front());

  const std::string program_name = program_key.substr(0, program_key.find(' '));
  if (std::string hash; LookupProgramHash(program_name, &hash).ok()) {
    InsertText(cache, kHashKeyPrefix + program_key, hash);
  } else {
    VEXA_LOG(WARNING) << "Failed to get hash value of program " << program_name;
  }
}

}  // namespace vexa
