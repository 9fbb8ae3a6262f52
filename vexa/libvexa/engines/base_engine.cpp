/*
 * Takes an engine through its life: one initialization, then any number of runs. The state moves
 * from new to initializing to ready, and runs are refused until it is ready. The flows themselves
 * belong to derived classes, which this code calls through `InitFlows` and `RunFlows`. Around
 * these it prepares the thread pool and the registries, and tells every runtime in `runtimes_`
 * when the engine's memory is planned, when a run begins and ends, and when the engine goes away.
 */
#include "vexa/libvexa/engines/base_engine.h"

#include "vexa/ops/registration.h"
#include "vexa/parallel/cpu_affinity.h"
#include "vexa/port/env.h"
#include "vexa/rpcmems/rpcmem_factory.h"

namespace vexa {

// The parameter has been moved from once `settings_` is set, so the thread pool reads the member.
// This relies on `settings_` being declared before `runtime_context_`.
BaseEngine::BaseEngine(std::shared_ptr<const EngineSettings> settings)
    : settings_(std::move(settings)),
      runtime_context_{RuntimeContextType::RCT_ION,
                       std::make_shared<utils::ThreadPool>(settings_->num_threads_hint,
                                                           settings_->cpu_affinity_policy),
                       RpcmemFactory::CreateRpcmem()} {}

BaseEngine::~BaseEngine() {
  // Runtimes are held by shared pointers and may outlive this engine, so they are told that its id
  // is no longer in use.
  for (const auto& [type, runtime] : runtimes_) runtime->OnEngineDestroyed(id());
}

VexaStatus BaseEngine::BeforeInit() {
  VEXA_REQUIRE(state_ == State::kNew, "An engine is initialized once.");
  // Set before any work is done, so an engine whose initialization fails cannot be initialized
  // again.
  state_ = State::kInitializing;
  return VEXA_SUCCESS;
}

VexaStatus BaseEngine::Init(const ModelSetup& setup, const unsigned char* model_data,
                            index_t model_data_size, bool* model_data_unused) {
  runtime_context_.thread_pool->Init();
  // The registries are filled before the flows are made, because building a net looks up its
  // operators there.
  ops::RegisterAllOps(&op_registry_);
  ops::RegisterAllOpDelegators(&op_delegator_registry_);
  return InitFlows(setup, model_data, model_data_size, model_data_unused);
}

VexaStatus BaseEngine::Init(const ModelSetup& setup, const std::string& model_data_file) {
  VEXA_VLOG(3) << "Loading Model Data";
  FileSystem* fs = GetFileSystem();
  VEXA_RETURN_IF_ERROR(fs->NewReadOnlyMemoryRegionFromFile(model_data_file.c_str(), &model_data_));
  const auto* data = static_cast<const unsigned char*>(model_data_->data());
  bool model_data_unused = false;
  VEXA_RETURN_IF_ERROR(Init(setup, data, model_data_->length(), &model_data_unused));
  // Otherwise weights may still point into the mapped file, and the member keeps it for the
  // engine's lifetime.
  if (model_data_unused) model_data_.reset();
  return VEXA_SUCCESS;
}

VexaStatus BaseEngine::AfterInit() {
  ShareIntermediateMemory();
  // From now on no other engine can free the memory that this one has planned with.
  for (const auto& [type, runtime] : runtimes_) runtime->OnIntermediateBufferCreated(id());
  state_ = State::kReady;
  return VEXA_SUCCESS;
}

void BaseEngine::RequireInitialized() const {
  VEXA_REQUIRE(state_ == State::kReady, "The engine is not initialized.");
}

void BaseEngine::ShareIntermediateMemory() {
  for (const auto& [type, runtime] : runtimes_) runtime->ReleaseAllBuffer(RENT_SHARE, false);
}

VexaStatus BaseEngine::Run(const VexaTensorMap& inputs, VexaTensorMap* outputs,
                           RunMetadata* run_metadata) {
  RequireInitialized();
  if (outputs == nullptr) VEXA_REFUSE("'outputs' Must not be NULL");
  // The caller's thread takes its share of the loops, on the pool's cores.
  const utils::ScopedAffinity pin(runtime_context_.thread_pool->cpu_cores());
  VEXA_RETURN_IF_ERROR(BeforeRun());
  VEXA_RETURN_IF_ERROR(RunFlows(inputs, outputs, run_metadata));
  return AfterRun();
}

VexaStatus BaseEngine::BeforeRun() {
  for (const auto& [type, runtime] : runtimes_)
    VEXA_RETURN_IF_ERROR(runtime->BeforeRun(*settings_));
  return VEXA_SUCCESS;
}

VexaStatus BaseEngine::AfterRun() {
  for (const auto& [type, runtime] : runtimes_) VEXA_RETURN_IF_ERROR(runtime->AfterRun());
  return VEXA_SUCCESS;
}

std::vector<int> BaseEngine::GetRuntimeTypes() const {
  // The types come in ascending order and without duplicates, as they are the keys of a map.
  std::vector<int> types;
  for (const auto& [type, runtime] : runtimes_) types.push_back(type);
  return types;
}

// Returns a reference to the tutor's own map. To keep a runtime beyond the tutor's life, copy its
// shared pointer.
const BaseEngine::RuntimeMap& BaseEngine::RuntimesOf(const BaseEngine& tutor) {
  VEXA_REQUIRE(tutor.state_ == State::kReady, "Before using the tutor engine, you must init it.");
  return tutor.runtimes_;
}

}  // namespace vexa
