/*
 * Runs the graphs of a model in turn, handing the outputs of one to later ones that read them.
 * Set-up sorts the graphs, wires them by name and builds a flow for each, so flows_[i] and
 * wirings_[i] speak of the same graph. A run gathers each flow's inputs from the caller's tensors
 * and from what earlier flows produced, and stops at the first failure. Runtimes are kept one per
 * type and may be shared with a tutor. Once the intermediate memory is released,
 * intermediate_released_ makes the next run allocate it again.
 */
#include "vexa/libvexa/engines/serial_engine.h"

#include "vexa/core/flow/flow_registry.h"
#include "vexa/flows/flows.h"
#include "vexa/runtimes/runtimes.h"
#include "vexa/utils/version.h"

namespace vexa {
namespace {

// Of graphs with the same `infer_order` only the first counts.
std::vector<const NetDef*> InRunOrder(const MultiNetDef& model) {
  // The map sorts by order, and emplace keeps the entry that is already there: orders 2, 0, 2 give
  // the second graph, then the first, and the third is dropped. The pointers lead into `model`,
  // which must outlive the result.
  std::map<int, const NetDef*> by_order;
  for (const NetDef& net_def : model.net_def()) by_order.emplace(net_def.infer_order(), &net_def);
  std::vector<const NetDef*> net_defs;
  for (const auto& [order, net_def] : by_order) net_defs.push_back(net_def);
  return net_defs;
}

void RequireKnownNames(const VexaTensorMap& tensors, const std::set<std::string>& known,
                       const char* kind) {
  for (const auto& [name, tensor] : tensors) {
    if (!known.contains(name)) {
      VEXA_REFUSE("'", name, "' does not belong to model's ", kind, ": ", known);
    }
  }
}

// Skips a name that `from` lacks, so a caller that needs them all must count afterwards, as
// RunFlows does.
void AddNamed(const VexaTensorMap& from, const std::set<std::string>& names, VexaTensorMap& to) {
  for (const std::string& name : names) {
    if (const auto found = from.find(name); found != from.end()) to.insert(*found);
  }
}

}  // namespace

SerialEngine::SerialEngine(std::shared_ptr<const EngineSettings> settings)
    : BaseEngine(std::move(settings)) {
  VEXA_LOG(INFO) << "Creating SerialEngine, VEXA version: " << GetVexaVersion();
}

VexaStatus SerialEngine::InitFlows(const ModelSetup& setup, const unsigned char* model_data,
                                   index_t model_data_size, bool* model_data_unused) {
  VEXA_VLOG(1) << "Initializing SerialEngine";
  const std::vector<const NetDef*> net_defs = InRunOrder(*setup.multi_net_def);
  // Wires before any runtime is made, so names that do not fit the graphs are refused before that
  // work. It must get the same list as the loop below, or the indices of wirings_ and flows_ drift
  // apart.
  wirings_ = WireFlows(net_defs, setup.input_nodes, setup.output_nodes);
  input_names_.insert(setup.input_nodes.begin(), setup.input_nodes.end());
  output_names_.insert(setup.output_nodes.begin(), setup.output_nodes.end());

  RuntimeRegistry registry;
  RegisterAllRuntimes(&registry);
  cpu_runtime_ = ObtainRuntime(registry, setup.tutor, RT_CPU, CPU_BUFFER);
  bool all_unused = true;
  for (const NetDef* net_def : net_defs) {
    Runtime* runtime = RuntimeForNet(registry, setup.tutor, *net_def);
    bool data_unused = false;
    VEXA_RETURN_IF_ERROR(
        CreateAndInitFlow(*net_def, runtime, model_data, model_data_size, &data_unused));
    // One flow that still needs the weights settles it: true, false, true gives false, and the
    // caller has to keep the whole blob.
    all_unused &= data_unused;
  }
  if (model_data_unused != nullptr) *model_data_unused = all_unused;
  return VEXA_SUCCESS;
}

// The configuration overrides the model.
Runtime* SerialEngine::RuntimeForNet(const RuntimeRegistry& registry, const BaseEngine* tutor,
                                     const NetDef& net_def) {
  RuntimeType runtime_type = settings_->GetRuntimeType(net_def.name());
  if (runtime_type == RT_NONE) {
    runtime_type = ProtoArgHelper::GetOptionalArg(net_def, "runtime_type", RT_NONE);
  }
  VEXA_REQUIRE(runtime_type != RuntimeType::RT_NONE, "no runtime type specified");
  return ObtainRuntime(registry, tutor, runtime_type,
                       ProtoArgHelper::GetOptionalArg(net_def, "opencl_mem_type", MEMORY_NONE));
}

Runtime* SerialEngine::ObtainRuntime(const RuntimeRegistry& registry, const BaseEngine* tutor,
                                     RuntimeType type, MemoryType mem_type) {
  // The type alone is the key, so `mem_type` counts only when a runtime is made here. If one graph
  // has brought up a GPU runtime with GPU_IMAGE, a later graph of the same type that names
  // GPU_BUFFER runs on that one too.
  if (runtimes_.contains(type)) return runtimes_.at(type).get();
  if (tutor != nullptr && RuntimesOf(*tutor).contains(type)) {
    return (runtimes_[type] = RuntimesOf(*tutor).at(type)).get();
  }
  std::unique_ptr<Runtime> runtime = CreateRuntime(registry, type, runtime_context_);
  VEXA_REQUIRE(mem_type != MemoryType::MEMORY_NONE, "no mem type specified");
  VEXA_REQUIRE(type == RT_CPU || mem_type == GPU_BUFFER || mem_type == GPU_IMAGE, mem_type);
  VEXA_THROW_IF_ERROR(runtime->Init(*settings_, mem_type));
  // Stored only after its Init has succeeded, so a failure leaves no half-made runtime for a later
  // lookup to find.
  return (runtimes_[type] = std::move(runtime)).get();
}

VexaStatus SerialEngine::CreateAndInitFlow(const NetDef& net_def, Runtime* runtime,
                                           const unsigned char* model_data, index_t model_data_size,
                                           bool* data_unused) {
  VEXA_VLOG(1) << "CreateAndInitFlows, name: " << net_def.name()
               << ", infer_order: " << net_def.infer_order()
               << ", runtime: " << runtime->GetRuntimeType();
  FlowRegistry registry;
  RegisterAllFlows(&registry);
  std::unique_ptr<BaseFlow> flow = registry.Create(
      runtime->GetRuntimeType(), net_def.data_type() == DT_BFLOAT16 ? FW_SUB_BF16 : FW_SUB_REF,
      {&op_registry_, &op_delegator_registry_, cpu_runtime_, runtime,
       runtime_context_.thread_pool.get(), id()});

  const index_t data_offset = net_def.data_offset();
  // A size of 0 stands for the whole blob, which passes the bound below only with offset 0. In a
  // blob of 1000 bytes, offset 600 with size 400 fits, while offset 600 with size 0 becomes 600 +
  // 1000 and is refused.
  const index_t data_size = net_def.data_size() != 0 ? net_def.data_size() : model_data_size;
  VEXA_REQUIRE(data_offset >= 0 && data_size >= 0 && (model_data != nullptr || data_offset == 0));
  VEXA_REQUIRE(data_offset + data_size <= model_data_size);
  VEXA_RETURN_IF_ERROR(flow->Init(net_def, model_data + data_offset, data_size, data_unused));
  ShareIntermediateMemory();
  flows_.push_back(std::move(flow));
  return VEXA_SUCCESS;
}

VexaStatus SerialEngine::FakeWarmup() {
  for (const auto& flow : flows_) VEXA_RETURN_IF_ERROR(flow->FakeWarmup());
  return VEXA_SUCCESS;
}

VexaStatus SerialEngine::ReleaseIntermediateBuffer() {
  RequireInitialized();
  if (std::exchange(intermediate_released_, true)) return VEXA_SUCCESS;
  for (const auto& [type, runtime] : runtimes_) runtime->ReleaseIntermediateBuffer(id());
  return VEXA_SUCCESS;
}

// Shares memory between one flow and the next, as set-up does, and once more after the last. The
// flag is cleared at the very end, so if a flow fails on the way, the next run starts the
// allocation over.
VexaStatus SerialEngine::AllocateIntermediateBuffer() {
  for (const auto& flow : flows_) {
    ShareIntermediateMemory();
    VEXA_RETURN_IF_ERROR(flow->AllocateIntermediateBuffer());
  }
  ShareIntermediateMemory();
  for (const auto& [type, runtime] : runtimes_) runtime->OnIntermediateBufferCreated(id());
  intermediate_released_ = false;
  return VEXA_SUCCESS;
}

VexaStatus SerialEngine::BeforeRun() {
  if (intermediate_released_) VEXA_RETURN_IF_ERROR(AllocateIntermediateBuffer());
  return BaseEngine::BeforeRun();
}

VexaStatus SerialEngine::RunFlows(const VexaTensorMap& inputs, VexaTensorMap* outputs,
                                  RunMetadata* run_metadata) {
  RequireKnownNames(inputs, input_names_, "inputs");
  RequireKnownNames(*outputs, output_names_, "outputs");
  VexaTensorMap produced;  // under the names that later graphs use
  for (size_t i = 0; i < flows_.size(); ++i) {
    const FlowWiring& wiring = wirings_[i];
    VexaTensorMap flow_inputs;
    AddNamed(produced, wiring.earlier_inputs, flow_inputs);
    // `earlier_inputs` is a set, so equal sizes mean that each name was found. The check must
    // precede the caller's inputs, which would spoil the count. It fails when, say, graph 0 makes
    // a model output that graph 1 also reads, but the caller left it out of `outputs`: 0 found, 1
    // needed.
    VEXA_REQUIRE(flow_inputs.size() == wiring.earlier_inputs.size(),
                 "An output that a later graph reads was not asked for");
    AddNamed(inputs, wiring.model_inputs, flow_inputs);
    VexaTensorMap flow_outputs = wiring.intermediate_outputs;
    AddNamed(*outputs, wiring.model_outputs, flow_outputs);

    VEXA_VLOG(1) << "start run flow: " << flows_[i]->GetName();
    VEXA_RETURN_IF_ERROR(flows_[i]->Run(flow_inputs, &flow_outputs, run_metadata));
    for (const auto& [name, tensor] : flow_outputs) {
      // With output_keys {"a": "b"}, output "a" is stored as "b", where a later graph with "b"
      // among its earlier_inputs finds it.
      produced[wiring.output_keys.at(name)] = tensor;
      if (wiring.model_outputs.contains(name)) outputs->at(name) = tensor;  // for its shape
    }
  }
  return VEXA_SUCCESS;
}

VexaStatus SerialEngine::AfterRun() {
  for (const auto& [type, runtime] : runtimes_) runtime->OnIntermediateBufferStable(id());
  return BaseEngine::AfterRun();
}

}  // namespace vexa
