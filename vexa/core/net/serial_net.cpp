/*
 * Builds the operators of a net definition, prepares them and runs them in the order of that
 * definition. The constructor creates each one for the runtime that its device type selects.
 * `Init` then initialises them and plans their output memory, which has to happen before `Run`.
 * `Run` takes one context through the operators, switches its runtime for each and stops at the
 * first failure. If the caller passes run metadata, the operators go through `RunMeasured`, which
 * appends a record for each that succeeds.
 */
#include "vexa/core/net/serial_net.h"

#include "vexa/core/net/memory_planner.h"
#include "vexa/core/net/operator_reports.h"
#include "vexa/port/env.h"
#include "vexa/utils/environment.h"

namespace vexa {
namespace {

int64_t NowMicros() { return Env::Default()->NowMicros(); }

// The times are the host's, or the device's where its kernels are profiled.
VexaStatus RunMeasured(Operation* op, OpContext context, bool profile, RunMetadata* run_metadata) {
  // If an operator leaves this future as it is, waiting on it sets both times to the same moment,
  // and the profiled duration is zero.
  StatsFuture future = {[](CallStats* stats) {
    if (stats != nullptr) stats->start_micros = stats->end_micros = NowMicros();
  }};
  // The context is this function's own copy, so the caller's context does not keep a pointer to
  // the local future.
  if (profile) context.set_future(&future);

  CallStats stats;
  stats.start_micros = NowMicros();
  VEXA_RETURN_IF_ERROR(op->Forward(&context));
  stats.end_micros = NowMicros();
  // Comes after the host's end time is taken, because the future's times replace both host times.
  if (profile) future.wait_fn(&stats);
  run_metadata->op_stats.push_back(DescribeOperatorRun(*op, stats));
  return VEXA_SUCCESS;
}

void LogTensorRanges(const Operation& op) {
  for (const Tensor* output : op.Outputs()) {
    for (const std::string& line : DescribeTensorRange(*output, op.debug_def())) {
      VEXA_LOG(INFO) << line;
    }
  }
}

}  // namespace

SerialNet::SerialNet(const OpRegistry* op_registry, NetDef* net_def, Workspace* ws,
                     Runtime* target_runtime, Runtime* cpu_runtime)
    : ws_(ws), target_runtime_(target_runtime), cpu_runtime_(cpu_runtime) {
  VEXA_LATENCY_LOGGER(1, "Constructing SerialNet");
  // The planner needs these names, so that no later tensor takes over the memory of a model
  // output.
  for (const InputOutputInfo& output : net_def->output_info()) model_outputs_.insert(output.name());
  for (OperatorDef& def : *net_def->mutable_op()) {
    Runtime* runtime = RuntimeOf(def);
    // The operator gets a copy of the definition that may change while it is constructed. Of these
    // changes, only the input list is written back to `net_def`.
    OpConstructContext context(ws, runtime, std::make_shared<OperatorDef>(def));
    operators_.push_back(op_registry->CreateOperation(&context, runtime->GetRuntimeType()));
    *def.mutable_input() = context.operator_def()->input();
  }
}

SerialNet::~SerialNet() { VEXA_VLOG(1) << "Destroy SerialNet"; }

Runtime* SerialNet::RuntimeOf(const OperatorDef& def) const {
  const RuntimeType target = target_runtime_->GetRuntimeType();
  // The target is tested first, so a net whose target is the CPU runs on `target_runtime_` and not
  // on `cpu_runtime_`.
  if (def.device_type() == target) return target_runtime_;
  if (def.device_type() == RT_CPU) return cpu_runtime_;
  VEXA_REFUSE("Encounter unexpected error: ", def.device_type(), " vs ", target);
}

VexaStatus SerialNet::Init() {
  VEXA_LATENCY_LOGGER(1, "Initializing SerialNet");
  OpInitContext init_context(ws_, target_runtime_, cpu_runtime_);
  // A failure here returns before any memory is planned.
  for (const auto& op : operators_) VEXA_RETURN_IF_ERROR(op->Init(&init_context));
  return AllocateIntermediateBuffer();
}

VexaStatus SerialNet::AllocateIntermediateBuffer() {
  VEXA_RETURN_IF_ERROR(AllocateTensorMemory(operators_, model_outputs_));
  return VEXA_SUCCESS;
}

VexaStatus SerialNet::Run(RunMetadata* run_metadata, bool fake_warmup) {
  // Read once for the whole run, unlike the tensor range switch in the loop.
  const bool profiling = IsEnvSwitchOn("VEXA_OPENCL_PROFILING");
  VEXA_LATENCY_LOGGER(1, "Running net");

  OpContext context(ws_, cpu_runtime_);
  context.set_fake_warmup(fake_warmup);
  for (const auto& op : operators_) {
    const OperatorDef& def = op->debug_def();
    const bool on_gpu = def.device_type() == RT_OPENCL;
    if (fake_warmup && !on_gpu) continue;
    VEXA_LATENCY_LOGGER(1, "Running operator ", def.name(), "<", def.device_type(), ", ",
                        def.type(), ", ", OpDataType(def), ">");
    // Neighbouring operators may belong to different runtimes, so this must be set before each of
    // them runs, and before `RunMeasured` copies the context.
    context.set_runtime(RuntimeOf(def));
    if (run_metadata == nullptr) {
      VEXA_RETURN_IF_ERROR(op->Forward(&context));
    } else {
      // Device times need both the switch and an OpenCL operator. A CPU operator in the same net
      // keeps its host times.
      VEXA_RETURN_IF_ERROR(RunMeasured(op.get(), context, profiling && on_gpu, run_metadata));
    }
    VEXA_VLOG(3) << "Operator " << def.name()
                 << " has shape: " << MakeString(op->Output(0)->shape());
    // Read after each operator, so that the switch takes effect while a net runs.
    if (IsEnvFlagOn("VEXA_LOG_TENSOR_RANGE")) LogTensorRanges(*op);
  }
  return VEXA_SUCCESS;
}

}  // namespace vexa
