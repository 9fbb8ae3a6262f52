/*
 * Expands two lists of names into declarations and calls, so a new entry needs a function of the
 * matching name and no edit here.
 */
#include "vexa/ops/registration.h"

namespace vexa::ops {

void RegisterAllOps(OpRegistry* registry) {
#define VEXA_OP(name)               \
  void Register##name(OpRegistry*); \
  Register##name(registry);
#include "vexa/ops/registered_ops.inc"
#undef VEXA_OP
}

// A namespace cannot be opened inside a function, so the delegators' list is read twice: here for
// declarations, below for calls.
#define VEXA_DELEGATOR(kind, name)                      \
  namespace kind {                                      \
  void Register##name##Delegator(OpDelegatorRegistry*); \
  }
#include "vexa/ops/registered_delegators.inc"
#undef VEXA_DELEGATOR

void RegisterAllOpDelegators(OpDelegatorRegistry* registry) {
#define VEXA_DELEGATOR(kind, name) kind::Register##name##Delegator(registry);
#include "vexa/ops/registered_delegators.inc"
#undef VEXA_DELEGATOR
}

}  // namespace vexa::ops
