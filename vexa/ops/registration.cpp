#include "vexa/ops/registration.h"

namespace vexa::ops {

void RegisterAllOps(OpRegistry* registry) {
#define VEXA_OP(name)               \
  void Register##name(OpRegistry*); \
  Register##name(registry);
#include "vexa/ops/registered_ops.inc"
#undef VEXA_OP
}

void RegisterAllOpDelegators([[maybe_unused]] OpDelegatorRegistry* registry) {
#define VEXA_DELEGATOR(name)                            \
  void Register##name##Delegator(OpDelegatorRegistry*); \
  Register##name##Delegator(registry);
#include "vexa/ops/registered_delegators.inc"
#undef VEXA_DELEGATOR
}

}  // namespace vexa::ops
