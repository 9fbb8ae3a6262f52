/*
 * Keeps kernel creators in a map keyed by the text of all five `DelegatorInfo` fields. Registering
 * a key twice fails a check; looking one up may settle for a more general kernel.
 */
#include "vexa/core/registry/op_delegator_registry.h"

#include "vexa/utils/check.h"

namespace vexa {

std::string DelegatorInfo::ToString() const {
  return MakeString(name, "_", data_type, "_", runtime, "_", impl_type, "_", tag);
}

OpDelegatorRegistry::~OpDelegatorRegistry() { VEXA_VLOG(2) << "Destroy OpDelegatorRegistry"; }

void OpDelegatorRegistry::Register(const DelegatorInfo& info, DelegatorCreator creator) {
  const std::string key = info.ToString();
  VEXA_CHECK(registry_.count(key) == 0, "Register an exist key: ", key);
  registry_.emplace(key, std::move(creator));
}

const DelegatorCreator& OpDelegatorRegistry::GetCreator(const DelegatorInfo& key) const {
  const std::string wanted = key.ToString();
  // For "Conv2d_1_0_1_K3x3S1" the order is that key, "Conv2d_1_0_1_general",
  // "Conv2d_1_0_0_K3x3S1", "Conv2d_1_0_0_general": a general NEON kernel beats a specialised
  // reference one. Data type and runtime never change.
  for (const ImplType impl_type : {key.impl_type, ImplType::REF}) {
    for (const char* tag : {key.tag.c_str(), DelegatorInfo::kGeneral}) {
      const DelegatorInfo candidate = {key.name, impl_type, tag, key.data_type, key.runtime};
      const auto found = registry_.find(candidate.ToString());
      if (found == registry_.end()) continue;
      if (found->first == wanted) {
        VEXA_VLOG(3) << "find delegator creator: " << wanted;
      } else {
        VEXA_VLOG(1) << wanted << " delegator fall back to " << found->first;
      }
      return found->second;
    }
  }
  VEXA_REFUSE("Delegator not exist: ", wanted);
}

}  // namespace vexa
