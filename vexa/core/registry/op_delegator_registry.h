// CPU operators leave their arithmetic to delegators: kernels that they look up by key.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "vexa/core/types.h"

namespace vexa {

// Each family of kernels derives an interface with its `Compute` from this,
class OpDelegator {
 public:
  virtual ~OpDelegator() = default;
};

// and its construction parameters from this.
struct DelegatorParam {
  virtual ~DelegatorParam() = default;
};

using DelegatorCreator = std::function<std::unique_ptr<OpDelegator>(const DelegatorParam&)>;

enum class ImplType { REF = 0, NEON = 1 };

struct DelegatorInfo {
  static constexpr const char* kGeneral = "general";

  std::string name;  // the family, such as "Conv2d"
  ImplType impl_type = ImplType::NEON;
  std::string tag = kGeneral;  // the specialisation, such as "K3x3S1"
  DataType data_type = DT_FLOAT;
  RuntimeType runtime = RT_CPU;

  // Such as "Conv2d_1_0_1_K3x3S1".
  std::string ToString() const;
};

class OpDelegatorRegistry {
 public:
  ~OpDelegatorRegistry();

  void Register(const DelegatorInfo& key, DelegatorCreator creator);

  // Registers a kernel that is constructed from its family's `Param`, or from nothing.
  template <typename Kernel, typename Param = void>
  void Register(const DelegatorInfo& key) {
    Register(key, []([[maybe_unused]] const DelegatorParam& param) -> std::unique_ptr<OpDelegator> {
      if constexpr (std::is_void_v<Param>) {
        return std::make_unique<Kernel>();
      } else {
        return std::make_unique<Kernel>(dynamic_cast<const Param&>(param));
      }
    });
  }

  // Falls back from the tag to the general kernel, and then from NEON to the reference.
  const DelegatorCreator& GetCreator(const DelegatorInfo& key) const;

  // The kernel, as its family's interface.
  template <typename Family>
  std::unique_ptr<Family> Create(const DelegatorInfo& key, const DelegatorParam& param = {}) const {
    return std::unique_ptr<Family>(static_cast<Family*>(GetCreator(key)(param).release()));
  }

 private:
  std::unordered_map<std::string, DelegatorCreator> registry_;  // by the key's text
};

}  // namespace vexa
