#pragma once

#include <utility>

namespace vexa {

template <typename Signature>
class FunctionRef;

// Refers to a callable without owning it. Unlike std::function it never allocates.
template <typename... Args>
class FunctionRef<void(Args...)> {
 public:
  template <typename Callable>
  FunctionRef(const Callable& callable)  // NOLINT: lambdas convert
      : callable_(&callable), call_([](const void* target, Args... args) {
          (*static_cast<const Callable*>(target))(std::forward<Args>(args)...);
        }) {}

  void operator()(Args... args) const { call_(callable_, std::forward<Args>(args)...); }

 private:
  const void* callable_;
  void (*call_)(const void*, Args...);
};

}  // namespace vexa
