/*
 * Puts the public interface on top of SerialEngine. The Init forms for a single graph wrap it into
 * a one-graph model and pass it to the forms for several, which end in InitEngine. The two
 * creating functions first parse serialized bytes into such a model, then build an engine and call
 * Init on it. Parsing and wrapping throw on bad input, so they are called inside CatchAsStatus,
 * which turns the exception into a status.
 */
#include "vexa/libvexa/vexa.h"

#include <algorithm>
#include <span>

#include "vexa/core/proto/net_def_helper.h"
#include "vexa/libvexa/engines/serial_engine.h"
#include "vexa/parallel/cpu_affinity.h"

namespace vexa {
namespace {

MultiNetDef ModelOf(const NetDef* net_def) {
  VEXA_REQUIRE(net_def != nullptr);
  MultiNetDef model;
  *model.add_net_def() = *net_def;
  return model;
}

// `weights` are those of one of the engine's forms of `Init`.
template <typename... Weights>
VexaStatus InitEngine(BaseEngine* engine, const ModelSetup& setup, bool fake_warmup,
                      const Weights&... weights) {
  // The CPU runtime pins the thread that sets it up, which is the host's.
  const utils::ScopedAffinity keep;
  // `weights` is either a pointer, a size and a flag, or just a file name, and the overloads of
  // the engine's Init tell the two apart. `keep` stands outside this block, so it also covers a
  // set-up that fails. The first step to fail ends the sequence, and the warm-up needs the flows
  // that Init has built.
  return CatchAsStatus([&]() -> VexaStatus {
    VEXA_REQUIRE(setup.multi_net_def != nullptr);
    VEXA_REQUIRE(setup.tutor != engine, "Can not use yourself as tutor.");
    VEXA_RETURN_IF_ERROR(engine->BeforeInit());
    VEXA_RETURN_IF_ERROR(engine->Init(setup, weights...));
    VEXA_RETURN_IF_ERROR(engine->AfterInit());
    if (fake_warmup) VEXA_RETURN_IF_ERROR(engine->FakeWarmup());
    return VEXA_SUCCESS;
  });
}

// Unknown fields do not fail a parse, so the bytes of a `NetDef` can pass for a `MultiNetDef`. Its
// weights then pose as graphs, but none of those has an output.
MultiNetDef ParseModel(std::span<const unsigned char> bytes) {
  // ParseFromArray takes an int, so a size such as 3000000000, above the usual int limit of
  // 2147483647, is refused before the cast could change it.
  VEXA_REQUIRE(bytes.data() != nullptr && std::in_range<int>(bytes.size()));
  const int size = static_cast<int>(bytes.size());
  MultiNetDef model;
  const auto has_output = [](const NetDef& net) { return net.output_info_size() > 0; };
  if (model.ParseFromArray(bytes.data(), size) &&
      std::ranges::any_of(model.net_def(), has_output)) {
    VEXA_VLOG(1) << "It is a multi_net_def.";
    return model;
  }
  VEXA_VLOG(1) << "It is a net_def.";
  NetDef net_def;
  const bool succ = net_def.ParseFromArray(bytes.data(), size);
  VEXA_REQUIRE(succ, "load NetDef failed.");
  return ModelOf(&net_def);
}

}  // namespace

VexaEngine::VexaEngine(const VexaEngineConfig& config)
    : engine_(std::make_unique<SerialEngine>(config.settings())) {}

// Defaulted here and not in the header, where BaseEngine is only declared: unique_ptr needs the
// full type to delete it.
VexaEngine::~VexaEngine() = default;

VexaStatus VexaEngine::Init(const MultiNetDef* multi_net_def, const Names& input_nodes,
                            const Names& output_nodes, const unsigned char* model_data,
                            int64_t model_data_size, bool* model_data_unused, VexaEngine* tutor,
                            bool fake_warmup) {
  // The engine looks up the tutor's runtimes during this call, so a tutor has to be initialised
  // beforehand to have some to share.
  const ModelSetup setup = {multi_net_def, input_nodes, output_nodes,
                            tutor != nullptr ? tutor->engine_.get() : nullptr};
  return InitEngine(engine_.get(), setup, fake_warmup, model_data, model_data_size,
                    model_data_unused);
}

VexaStatus VexaEngine::Init(const MultiNetDef* multi_net_def, const Names& input_nodes,
                            const Names& output_nodes, const std::string& model_data_file,
                            VexaEngine* tutor, bool fake_warmup) {
  const ModelSetup setup = {multi_net_def, input_nodes, output_nodes,
                            tutor != nullptr ? tutor->engine_.get() : nullptr};
  return InitEngine(engine_.get(), setup, fake_warmup, model_data_file);
}

VexaStatus VexaEngine::Init(const NetDef* net_def, const Names& input_nodes,
                            const Names& output_nodes, const unsigned char* model_data,
                            int64_t model_data_size, bool* model_data_unused) {
  return CatchAsStatus([&] {
    // `model` is a local copy that is gone once this returns, so nothing in the engine may keep a
    // pointer into it.
    const MultiNetDef model = ModelOf(net_def);
    return Init(&model, input_nodes, output_nodes, model_data, model_data_size, model_data_unused);
  });
}

VexaStatus VexaEngine::Init(const NetDef* net_def, const Names& input_nodes,
                            const Names& output_nodes, const unsigned char* model_data,
                            bool* model_data_unused) {
  return CatchAsStatus([&] {
    // The blob is taken to hold this graph's weights alone, from its first byte. A graph with 400
    // bytes at offset 600 would need a blob of 1000, yet only its own 400 would be passed on as
    // the length, so such graphs are refused.
    VEXA_REQUIRE(net_def != nullptr && net_def->data_offset() == 0 && net_def->data_size() == 0);
    const index_t size = GetModelValidSize(*net_def);
    // A graph without weights goes on with a null pointer and size 0, which CreateAndInitFlow
    // accepts because the offset is 0.
    return Init(net_def, input_nodes, output_nodes, size > 0 ? model_data : nullptr, size,
                model_data_unused);
  });
}

VexaStatus VexaEngine::Init(const NetDef* net_def, const Names& input_nodes,
                            const Names& output_nodes, const std::string& model_data_file) {
  return CatchAsStatus([&] {
    const MultiNetDef model = ModelOf(net_def);
    return Init(&model, input_nodes, output_nodes, model_data_file);
  });
}

VexaStatus VexaEngine::Run(const VexaTensorMap& inputs, VexaTensorMap* outputs,
                           RunMetadata* run_metadata) {
  // A tensor name that the model does not know, for one, is refused in RunFlows and leaves here as
  // a status.
  return CatchAsStatus([&] { return engine_->Run(inputs, outputs, run_metadata); });
}

VexaStatus VexaEngine::ReleaseIntermediateBuffer() {
  return CatchAsStatus([&] { return engine_->ReleaseIntermediateBuffer(); });
}

std::vector<int> VexaEngine::GetRuntimeTypes() const { return engine_->GetRuntimeTypes(); }

VexaStatus CreateVexaEngineFromProto(const unsigned char* model_graph_proto,
                                     size_t model_graph_proto_size, const unsigned char* model_data,
                                     size_t model_data_size, const VexaEngine::Names& input_nodes,
                                     const VexaEngine::Names& output_nodes,
                                     const VexaEngineConfig& config,
                                     std::shared_ptr<VexaEngine>* engine, bool* model_data_unused,
                                     VexaEngine* tutor, bool fake_warmup) {
  VEXA_VLOG(1) << "Create VexaEngine from model graph proto and weights data";
  if (engine == nullptr) return VEXA_INVALID_ARGS;
  return CatchAsStatus([&] {
    // Parsing comes before `*engine` is touched, so bad bytes leave the caller's pointer as it
    // was. After a failed Init it holds the new engine all the same: go by the status, not by the
    // pointer.
    const MultiNetDef model = ParseModel({model_graph_proto, model_graph_proto_size});
    *engine = std::make_shared<VexaEngine>(config);
    // The assignment above has dropped the caller's share of whatever `*engine` held, so a tutor
    // must have another owner.
    return (*engine)->Init(&model, input_nodes, output_nodes, model_data,
                           static_cast<int64_t>(model_data_size), model_data_unused, tutor,
                           fake_warmup);
  });
}

VexaStatus CreateVexaEngineFromProto(const std::vector<unsigned char>& model_pb,
                                     const std::string& model_data_file,
                                     const VexaEngine::Names& input_nodes,
                                     const VexaEngine::Names& output_nodes,
                                     const VexaEngineConfig& config,
                                     std::shared_ptr<VexaEngine>* engine, VexaEngine* tutor) {
  VEXA_VLOG(1) << "Create VexaEngine from model pb";
  VEXA_LOG(WARNING) << "Function deprecated, please change to the new API";
  if (engine == nullptr) return VEXA_INVALID_ARGS;
  return CatchAsStatus([&] {
    const MultiNetDef model = ParseModel(model_pb);
    *engine = std::make_shared<VexaEngine>(config);
    // Init runs here with its default of no fake warm-up, so GPU kernels are left to the first
    // run.
    return (*engine)->Init(&model, input_nodes, output_nodes, model_data_file, tutor);
  });
}

}  // namespace vexa
