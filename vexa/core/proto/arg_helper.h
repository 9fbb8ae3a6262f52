#pragma once

#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "vexa/core/types.h"

namespace vexa {

// Typed access by name to the arguments of an operator or a graph. A missing argument gives the
// default; one of another kind, or out of the type's range, is refused.
//
// Single values are float, bool, int, int64_t, std::string or an enumeration; lists hold float, int
// or int64_t.
class ProtoArgHelper {
 public:
  // The definition must outlive the helper. Of an operator's duplicates the last one counts; a
  // graph's are refused.
  explicit ProtoArgHelper(const OperatorDef& def);
  explicit ProtoArgHelper(const NetDef& def);

  bool ExistArg(std::string_view name) const { return arg_map_.contains(name); }

  template <typename T>
  T GetSingleArgument(std::string_view name, const T& default_value) const;

  template <typename T>
  std::vector<T> GetRepeatedArgs(std::string_view name,
                                 const std::vector<T>& default_value = {}) const;

  static bool ExistArg(const OperatorDef& def, std::string_view name) {
    return ProtoArgHelper(def).ExistArg(name);
  }

  template <typename T, typename Def>
  static T GetOptionalArg(const Def& def, std::string_view name, const T& default_value) {
    using Stored = std::conditional_t<std::is_enum_v<T>, int, T>;
    return static_cast<T>(
        ProtoArgHelper(def).GetSingleArgument(name, static_cast<Stored>(default_value)));
  }

  template <typename T>
  static std::vector<T> GetRepeatedArgs(const OperatorDef& def, std::string_view name,
                                        const std::vector<T>& default_value = {}) {
    return ProtoArgHelper(def).GetRepeatedArgs(name, default_value);
  }

  // Overwrites or adds a number.
  template <typename Def, typename T>
  static void SetProtoArg(Def* def, std::string_view name, T value) {
    using Stored = std::conditional_t<std::is_floating_point_v<T>, float, int64_t>;
    SetNumber(*def->mutable_arg(), name, static_cast<Stored>(value));
  }

 private:
  template <typename T>
  static void SetNumber(google::protobuf::RepeatedPtrField<Argument>& args, std::string_view name,
                        T value);

  std::map<std::string_view, const Argument*> arg_map_;
};

constexpr const char* OutputMemoryTypeTagName() { return "output_mem_type"; }
constexpr const char* IsFallbackTagName() { return "is_fallback"; }

// The arguments that every operator may have: "T", "data_format" and "output_mem_type".
DataType OpDataType(const OperatorDef& def);
DataFormat OpDataFormat(const OperatorDef& def);
MemoryType OpMemoryType(const OperatorDef& def);

}  // namespace vexa
