/*
 * Looks up arguments by name and converts them to the type the caller wants. A helper is an index
 * of views and pointers into the definition, and the static functions in the header build one for
 * each call. Enumerations pass through as int, and integers are stored as int64_t and narrowed on
 * reading. The templates are defined here, so the instantiations near the end decide which types
 * can be used.
 */
#include "vexa/core/proto/arg_helper.h"

#include <utility>

#include "vexa/utils/check.h"

namespace vexa {
namespace {

template <typename T>
T Narrow(int64_t value, std::string_view name) {
  // For int, 2147483647 passes and 2147483648 is refused rather than wrapped to a negative number.
  // For int64_t the test holds for every value.
  const bool castLossless = std::in_range<T>(value);
  VEXA_REQUIRE(castLossless, "Value", value, " of argument ", name,
               "cannot be casted losslessly to a target type");
  return static_cast<T>(value);
}

}  // namespace

ProtoArgHelper::ProtoArgHelper(const OperatorDef& def) {
  for (const Argument& arg : def.arg()) {
    // `second` is false when the name was there already; by then the pointer has moved to the
    // later argument, which is how the last duplicate wins.
    if (!arg_map_.insert_or_assign(arg.name(), &arg).second) {
      VEXA_LOG(WARNING) << "Duplicated argument " << arg.name() << " found in operator "
                        << def.name();
    }
  }
}

ProtoArgHelper::ProtoArgHelper(const NetDef& def) {
  for (const Argument& arg : def.arg()) {
    VEXA_REQUIRE(arg_map_.count(arg.name()) == 0, "Duplicated argument found in net def.");
    arg_map_.emplace(arg.name(), &arg);
  }
}

template <typename T>
T ProtoArgHelper::GetSingleArgument(std::string_view name, const T& default_value) const {
  // The default stands in for a missing name alone. An argument that exists without a value of the
  // wanted kind is refused below.
  if (!ExistArg(name)) {
    VEXA_VLOG(3) << "Using default parameter " << default_value << " for " << name;
    return default_value;
  }
  const Argument& arg = *arg_map_.at(name);
  if constexpr (std::is_same_v<T, float>) {
    // Numbers are not converted between kinds: an argument that has just an integer 1 is refused
    // when read as a float.
    VEXA_REQUIRE(arg.has_f(), "Argument ", name, " not found!");
    return arg.f();
  } else if constexpr (std::is_same_v<T, std::string>) {
    VEXA_REQUIRE(arg.has_s(), "Argument ", name, " not found!");
    return arg.s();
  } else {
    VEXA_REQUIRE(arg.has_i(), "Argument ", name, " not found!");
    if constexpr (std::is_same_v<T, bool>) {
      // Any nonzero integer counts as true, so 2 is accepted here and needs no narrowing.
      return arg.i() != 0;
    } else {
      return Narrow<T>(arg.i(), name);
    }
  }
}

template <typename T>
std::vector<T> ProtoArgHelper::GetRepeatedArgs(std::string_view name,
                                               const std::vector<T>& default_value) const {
  // As with single values, the default depends on the name: an argument that is present with an
  // empty list gives an empty list.
  if (!ExistArg(name)) return default_value;
  const Argument& arg = *arg_map_.at(name);
  std::vector<T> values;
  if constexpr (std::is_same_v<T, float>) {
    values.assign(arg.floats().begin(), arg.floats().end());
  } else {
    // One element out of range refuses the whole list.
    for (const int64_t value : arg.ints()) values.push_back(Narrow<T>(value, name));
  }
  return values;
}

template <typename T>
void ProtoArgHelper::SetNumber(google::protobuf::RepeatedPtrField<Argument>& args,
                               std::string_view name, T value) {
  constexpr bool kIsFloat = std::is_same_v<T, float>;
  Argument* target = nullptr;
  for (Argument& arg : args) {
    if (arg.name() == name) target = &arg;  // the last, since that is the one that is read
  }
  // Earlier duplicates keep their old values, which an operator's readers never see.
  if (target != nullptr) {
    VEXA_VLOG(3) << "Update old argument value from "
                 << (kIsFloat ? MakeString(target->f()) : MakeString(target->i())) << " to "
                 << value << " for " << name;
  } else {
    VEXA_VLOG(3) << "Add new argument " << name << "(name: " << name << ", value: " << value << ")";
    target = args.Add();
    target->set_name(std::string(name));
  }
  if constexpr (kIsFloat) {
    target->set_f(value);
  } else {
    target->set_i(value);
  }
}

// A new value type needs its own line here, or its callers will not link. Enumerations need none,
// since they are read as int.
template float ProtoArgHelper::GetSingleArgument(std::string_view, const float&) const;
template bool ProtoArgHelper::GetSingleArgument(std::string_view, const bool&) const;
template int ProtoArgHelper::GetSingleArgument(std::string_view, const int&) const;
template int64_t ProtoArgHelper::GetSingleArgument(std::string_view, const int64_t&) const;
template std::string ProtoArgHelper::GetSingleArgument(std::string_view, const std::string&) const;
template std::vector<float> ProtoArgHelper::GetRepeatedArgs(std::string_view,
                                                            const std::vector<float>&) const;
template std::vector<int> ProtoArgHelper::GetRepeatedArgs(std::string_view,
                                                          const std::vector<int>&) const;
template Shape ProtoArgHelper::GetRepeatedArgs(std::string_view, const Shape&) const;
// Two setters are enough, because `SetProtoArg` casts its value to float or int64_t first.
template void ProtoArgHelper::SetNumber(google::protobuf::RepeatedPtrField<Argument>&,
                                        std::string_view, float);
template void ProtoArgHelper::SetNumber(google::protobuf::RepeatedPtrField<Argument>&,
                                        std::string_view, int64_t);

DataType OpDataType(const OperatorDef& def) {
  const DataType type = ProtoArgHelper::GetOptionalArg(def, "T", DT_FLOAT);
  // The enumeration was cast from a stored integer without a check, so a number that names no
  // `DataType` is caught here.
  VEXA_REQUIRE(DataType_IsValid(type), "Unknown type: ", type);
  return type;
}

DataFormat OpDataFormat(const OperatorDef& def) {
  return ProtoArgHelper::GetOptionalArg(def, "data_format", DataFormat::NONE);
}

MemoryType OpMemoryType(const OperatorDef& def) {
  return ProtoArgHelper::GetOptionalArg(def, OutputMemoryTypeTagName(), CPU_BUFFER);
}

}  // namespace vexa
