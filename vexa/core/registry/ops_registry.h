#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "vexa/core/ops/op_condition_context.h"
#include "vexa/core/ops/operator.h"

namespace vexa {

using OpCreator = std::function<std::unique_ptr<Operation>(OpConstructContext*)>;

// Where this operator can run. Default: wherever its type has a creator.
using DevicePlacer = std::function<std::set<RuntimeType>(OpConditionContext*)>;
// Writes the memory that the operator wants into the context. Default: its runtime's usual type.
using MemoryTypeSetter = std::function<void(OpConditionContext*)>;
// The layout that it wants of each input. Default: its argument "data_format".
using DataFormatSelector = std::function<std::vector<DataFormat>(OpConditionContext*)>;

// All that is known about one operator type. An empty condition stands for the default.
struct OpRegistrationInfo {
  std::set<RuntimeType> devices;
  std::unordered_map<std::string, OpCreator> creators;
  DevicePlacer device_placer;
  MemoryTypeSetter memory_type_setter;
  DataFormatSelector data_format_selector;
};

// Replaces some of a type's conditions and leaves the others.
class OpConditionBuilder {
 public:
  explicit OpConditionBuilder(std::string type) : type_(std::move(type)) {}

  const std::string& type() const { return type_; }
  OpConditionBuilder& SetDevicePlacerFunc(DevicePlacer placer);
  OpConditionBuilder& SetInputMemoryTypeSetter(MemoryTypeSetter setter);
  OpConditionBuilder& SetInputsDataFormatSelector(DataFormatSelector selector);
  void Finalize(OpRegistrationInfo* info) const;

 private:
  std::string type_;
  DevicePlacer device_placer_;
  MemoryTypeSetter memory_type_setter_;
  DataFormatSelector data_format_selector_;
};

// The operator types of one engine. Creators and conditions may be registered in any order.
class OpRegistry {
 public:
  ~OpRegistry();

  void Register(const std::string& op_type, RuntimeType runtime, DataType dt, OpCreator creator);
  void Register(const OpConditionBuilder& builder);

  template <typename Op>
  void Register(const std::string& op_type, RuntimeType runtime = RT_CPU, DataType dt = DT_FLOAT) {
    Register(op_type, runtime, dt, [](OpConstructContext* context) -> std::unique_ptr<Operation> {
      return std::make_unique<Op>(context);
    });
  }

  // These refuse an unknown type.
  std::set<RuntimeType> AvailableRuntimes(const std::string& op_type,
                                          OpConditionContext* context) const;
  void GetInOutMemoryTypes(const std::string& op_type, OpConditionContext* context) const;
  std::vector<DataFormat> InputsDataFormat(const std::string& op_type,
                                           OpConditionContext* context) const;
  // On OpenCL the float creator serves half too.
  std::unique_ptr<Operation> CreateOperation(OpConstructContext* context,
                                             RuntimeType runtime) const;

 private:
  const OpRegistrationInfo& InfoOf(const std::string& op_type) const;

  std::unordered_map<std::string, OpRegistrationInfo> registry_;
};

}  // namespace vexa
