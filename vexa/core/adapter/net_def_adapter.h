#pragma once

#include <string>

#include "vexa/core/registry/ops_registry.h"

namespace vexa {

// Fits a graph to a runtime. For each operator it settles where it runs, in which type and layout
// and in which memory, and it inserts the Transpose and BufferTransform operators that this takes.
class NetDefAdapter {
 public:
  // The workspace already holds the graph's weights.
  NetDefAdapter(const OpRegistry* op_registry, const Workspace* ws)
      : op_registry_(op_registry), ws_(ws) {}

  // `target_net_def` comes in empty. `cpu_runtime` takes what the target cannot run.
  VexaStatus AdaptNetDef(const NetDef& net_def, Runtime* target_runtime, Runtime* cpu_runtime,
                         NetDef* target_net_def) const;

  // A block of text per operator.
  static std::string DebugString(const NetDef& net_def);

 private:
  const OpRegistry* op_registry_;
  const Workspace* ws_;
};

}  // namespace vexa
