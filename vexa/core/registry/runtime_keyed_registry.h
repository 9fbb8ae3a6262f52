// A table of makers of the objects that belong to a runtime, looked up by its type and sub type.
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>

#include "vexa/core/enums.h"
#include "vexa/utils/check.h"

namespace vexa {

template <typename Product, typename Context, typename SubType>
class RuntimeKeyedRegistry {
 public:
  using Creator = std::function<std::unique_ptr<Product>(const Context&)>;

  // `kind` names the products in failures, such as "flow".
  explicit RuntimeKeyedRegistry(const char* kind) : kind_(kind) {}

  void Register(RuntimeType type, SubType sub_type, Creator creator) {
    if (!creators_.emplace(RuntimeKey(type, sub_type), std::move(creator)).second) {
      VEXA_FATAL("Register a duplicate ", kind_, ", main type: ", type, ", sub_type: ", sub_type);
    }
  }

  template <typename T>
  void Register(RuntimeType type, SubType sub_type) {
    Register(type, sub_type, [](const Context& context) { return std::make_unique<T>(context); });
  }

  std::unique_ptr<Product> Create(RuntimeType type, SubType sub_type,
                                  const Context& context) const {
    const auto found = creators_.find(RuntimeKey(type, sub_type));
    VEXA_REQUIRE(found != creators_.end(), "no ", kind_, " is registered for main type: ", type,
                 ", sub_type: ", sub_type);
    return found->second(context);
  }

 private:
  const char* kind_;
  std::unordered_map<uint32_t, Creator> creators_;
};

}  // namespace vexa
