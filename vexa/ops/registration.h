// The registration roots. An engine calls both when it is initialised.
#pragma once

namespace vexa {

class OpDelegatorRegistry;
class OpRegistry;

namespace ops {

// Calls RegisterX for every X in registered_ops.inc.
void RegisterAllOps(OpRegistry* registry);

// Calls RegisterXDelegator for every X in registered_delegators.inc.
void RegisterAllOpDelegators(OpDelegatorRegistry* registry);

}  // namespace ops
}  // namespace vexa
