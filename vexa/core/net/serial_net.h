#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vexa/core/registry/ops_registry.h"
#include "vexa/core/run_metadata.h"

namespace vexa {

// The operators of an adapted graph, run one after the other.
class SerialNet {
 public:
  // Builds the operators. Where one replaces a weight by a converted copy, `net_def` is updated.
  SerialNet(const OpRegistry* op_registry, NetDef* net_def, Workspace* ws, Runtime* target_runtime,
            Runtime* cpu_runtime);
  ~SerialNet();

  // Initialises the operators and plans their memory.
  VexaStatus Init();
  // Plans the memory again after it was released.
  VexaStatus AllocateIntermediateBuffer();

  // A fake warm-up skips the CPU operators.
  VexaStatus Run(RunMetadata* run_metadata = nullptr, bool fake_warmup = false);

 private:
  Runtime* RuntimeOf(const OperatorDef& def) const;

  Workspace* ws_;
  Runtime* target_runtime_;
  Runtime* cpu_runtime_;
  std::set<std::string> model_outputs_;
  std::vector<std::unique_ptr<Operation>> operators_;
};

}  // namespace vexa
