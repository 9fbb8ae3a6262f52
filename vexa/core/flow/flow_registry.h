#pragma once

#include <functional>
#include <memory>
#include <unordered_map>

#include "vexa/core/flow/base_flow.h"

namespace vexa {

enum FlowSubType : int32_t { FW_SUB_REF = 0, FW_SUB_BF16 = 1 };

class FlowRegistry {
 public:
  using Creator = std::function<std::unique_ptr<BaseFlow>(const FlowContext&)>;

  ~FlowRegistry();

  void Register(RuntimeType type, FlowSubType sub_type, Creator creator);

  template <typename Flow>
  void Register(RuntimeType type, FlowSubType sub_type = FW_SUB_REF) {
    Register(type, sub_type,
             [](const FlowContext& context) { return std::make_unique<Flow>(context); });
  }

  std::unique_ptr<BaseFlow> CreateFlow(RuntimeType type, FlowSubType sub_type,
                                       const FlowContext& context) const;

 private:
  std::unordered_map<uint32_t, Creator> registry_;
};

}  // namespace vexa
