/*
 * Records how to create each operator type and where and how it wants to run, then answers from
 * those records. Creators are found by a text key of type, runtime and data type, while conditions
 * are held once per type. The queries use a registered condition if there is one and a default
 * otherwise.
 */
#include "vexa/core/registry/ops_registry.h"

namespace vexa {
namespace {

// Such as "Softmax0T_DT_FLOAT".
std::string OpKey(const std::string& op_type, RuntimeType runtime, DataType dt) {
  return MakeString(op_type, runtime, "T_", DataTypeToString(dt));
}

}  // namespace

OpConditionBuilder& OpConditionBuilder::SetDevicePlacerFunc(DevicePlacer placer) {
  device_placer_ = std::move(placer);
  return *this;
}

OpConditionBuilder& OpConditionBuilder::SetInputMemoryTypeSetter(MemoryTypeSetter setter) {
  memory_type_setter_ = std::move(setter);
  return *this;
}

OpConditionBuilder& OpConditionBuilder::SetInputsDataFormatSelector(DataFormatSelector selector) {
  data_format_selector_ = std::move(selector);
  return *this;
}

// Unset functions are skipped, so a second builder for the same type keeps the conditions it does
// not mention.
void OpConditionBuilder::Finalize(OpRegistrationInfo* info) const {
  if (device_placer_) info->device_placer = device_placer_;
  if (memory_type_setter_) info->memory_type_setter = memory_type_setter_;
  if (data_format_selector_) info->data_format_selector = data_format_selector_;
}

OpRegistry::~OpRegistry() { VEXA_VLOG(2) << "Destroy OpRegistry"; }

void OpRegistry::Register(const std::string& op_type, RuntimeType runtime, DataType dt,
                          OpCreator creator) {
  // `operator[]` makes the record if a builder has not done so already, which is what lets
  // registration come in any order.
  OpRegistrationInfo& info = registry_[op_type];
  info.devices.insert(runtime);
  const std::string key = OpKey(op_type, runtime, dt);
  VEXA_VLOG(3) << "Registering: " << key;
  VEXA_CHECK(info.creators.count(key) == 0, "Key already registered: ", key);
  info.creators.emplace(key, std::move(creator));
}

void OpRegistry::Register(const OpConditionBuilder& builder) {
  // A type with conditions but no creator counts as known to `InfoOf`; `CreateOperation` still
  // refuses it.
  builder.Finalize(&registry_[builder.type()]);
}

const OpRegistrationInfo& OpRegistry::InfoOf(const std::string& op_type) const {
  VEXA_REQUIRE(registry_.count(op_type) != 0, op_type, " operation is not registered.");
  return registry_.at(op_type);
}

std::set<RuntimeType> OpRegistry::AvailableRuntimes(const std::string& op_type,
                                                    OpConditionContext* context) const {
  const OpRegistrationInfo& info = InfoOf(op_type);
  // The placer's answer replaces the registered devices and is not intersected with them, so a
  // runtime it names needs a creator of its own.
  return info.device_placer ? info.device_placer(context) : info.devices;
}

void OpRegistry::GetInOutMemoryTypes(const std::string& op_type,
                                     OpConditionContext* context) const {
  const OpRegistrationInfo& info = InfoOf(op_type);
  // The default goes in first so that the setter can overwrite it; the other way round the
  // setter's choice would be lost.
  context->set_output_mem_type(context->runtime()->GetUsedMemoryType());
  if (info.memory_type_setter) info.memory_type_setter(context);
}

std::vector<DataFormat> OpRegistry::InputsDataFormat(const std::string& op_type,
                                                     OpConditionContext* context) const {
  const OpRegistrationInfo& info = InfoOf(op_type);
  if (info.data_format_selector) return info.data_format_selector(context);
  const OperatorDef& def = *context->operator_def();
  // One entry per input, all alike: three inputs with "data_format" unset give three times `NONE`.
  return std::vector<DataFormat>(def.input_size(), OpDataFormat(def));
}

std::unique_ptr<Operation> OpRegistry::CreateOperation(OpConstructContext* context,
                                                       RuntimeType runtime) const {
  const OperatorDef& def = *context->operator_def();
  const DataType dt = OpDataType(def);
  VEXA_VLOG(1) << "Creating operator " << def.name() << "(" << def.type() << "<" << dt << ">) on "
               << runtime;
  const OpRegistrationInfo& info = InfoOf(def.type());
  // A `DT_HALF` operator on OpenCL looks for the key ending in "T_DT_FLOAT"; on another runtime
  // half needs its own creator. The definition is left alone, so the operator can still read half
  // from its "T".
  const std::string key =
      OpKey(def.type(), runtime, dt == DT_HALF && runtime == RT_OPENCL ? DT_FLOAT : dt);
  if (!info.creators.contains(key)) {
    VEXA_REFUSE("Key not registered: ", key, ", op type is: ", def.type());
  }
  return info.creators.at(key)(context);
}

}  // namespace vexa
