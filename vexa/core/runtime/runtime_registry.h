#pragma once

#include <functional>
#include <memory>
#include <unordered_map>

#include "vexa/core/runtime/runtime.h"

namespace vexa {

class RuntimeRegistry {
 public:
  using Creator = std::function<std::unique_ptr<Runtime>(const RuntimeContext&)>;

  ~RuntimeRegistry();

  void Register(RuntimeType type, RuntimeSubType sub_type, Creator creator);

  template <typename R>
  void Register(RuntimeType type, RuntimeSubType sub_type) {
    Register(type, sub_type,
             [](const RuntimeContext& context) { return std::make_unique<R>(context); });
  }

  std::unique_ptr<Runtime> CreateRuntime(RuntimeType type, RuntimeSubType sub_type,
                                         const RuntimeContext& context) const;

 private:
  std::unordered_map<uint32_t, Creator> registry_;
};

}  // namespace vexa
