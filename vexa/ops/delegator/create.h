#pragma once

#include "vexa/core/ops/op_context.h"
#include "vexa/core/registry/op_delegator_registry.h"

namespace vexa::ops::delegator {

// The best kernel of a family for the tag. `context` is an operator's, of any kind.
template <typename Family, typename Context>
std::unique_ptr<Family> Create(const Context* context, const DelegatorParam& param = {},
                               std::string tag = DelegatorInfo::kGeneral,
                               std::string name = Family::kName) {
  return context->workspace()->GetDelegatorRegistry()->template Create<Family>(
      {std::move(name), ImplType::NEON, std::move(tag)}, param);
}

}  // namespace vexa::ops::delegator
