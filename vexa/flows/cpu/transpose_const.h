#pragma once

#include "vexa/core/workspace.h"

namespace vexa {

// Weights that stand in for activations are stored NHWC, perhaps in half and perhaps on the GPU.
// Points the CPU operators of an adapted graph at host copies in their own layout and type.
VexaStatus TransposeConstForCPU(Workspace* ws, Runtime* cpu_runtime, NetDef* net_def);

}  // namespace vexa
