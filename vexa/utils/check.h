// How the engine fails.
//
//   VEXA_REQUIRE(n > 0, "n is ", n);   The model or the caller is wrong. Abandons the engine call
//   VEXA_REFUSE("unknown mode ", n);   in progress, which answers VEXA_INVALID_ARGS.
//   VEXA_RETURN_IF_ERROR(Step());      Hands a failed step's status on.
//   VEXA_THROW_IF_ERROR(Step());       The same where no status can be returned.
//   VEXA_CHECK(n > 0, "n is ", n);     The engine itself is wrong. Logs a backtrace and aborts.
//   VEXA_FATAL("unreachable");
//
// A refusal travels as a `StatusError`, so it works in constructors, accessors and pool tasks. The
// public API turns it back into a status: no exception leaves the engine.
#pragma once

#include <exception>
#include <new>
#include <string>
#include <utility>

#include "vexa/utils/logging.h"
#include "vexa/utils/status.h"

namespace vexa {

class StatusError : public std::exception {
 public:
  explicit StatusError(VexaStatus status)
      : status_(std::move(status)), information_(status_.information()) {}

  const VexaStatus& status() const { return status_; }
  const char* what() const noexcept override { return information_.c_str(); }

 private:
  VexaStatus status_;
  std::string information_;
};

// The status that `step` returns, or the one that stands for what it throws.
template <typename Step>
VexaStatus CatchAsStatus(const Step& step) {
  try {
    return step();
  } catch (const StatusError& error) {
    return error.status();
  } catch (const std::bad_alloc&) {
    return VEXA_OUT_OF_RESOURCES;
  } catch (const std::exception& error) {
    return {VEXA_RUNTIME_ERROR, error.what()};
  }
}

namespace internal {

[[noreturn]] void Refuse(const char* file, int line, std::string text);
void LogFailedStep(const char* file, int line, const char* step, const VexaStatus& status);

// Out of line and by value, so that a check costs its caller little code.
template <typename... Parts>
[[noreturn, gnu::cold, gnu::noinline]] void RefuseWith(const char* file, int line, Parts... parts) {
  Refuse(file, line, MakeString(parts...));
}

template <typename... Parts>
[[noreturn, gnu::cold, gnu::noinline]] void FatalWith(const char* file, int line, Parts... parts) {
  logging::Fatal(file, line, MakeString(parts...));
}

template <typename Pointer>
Pointer&& CheckNotNull(const char* file, int line, const char* text, Pointer&& pointer) {
  if (pointer == nullptr) FatalWith(file, line, text);
  return std::forward<Pointer>(pointer);
}

}  // namespace internal
}  // namespace vexa

#define VEXA_REFUSE(...) ::vexa::internal::RefuseWith(__FILE__, __LINE__, __VA_ARGS__)

#define VEXA_REQUIRE(condition, ...) \
  ((condition) ? (void)0 : VEXA_REFUSE("Check failed: " #condition " " __VA_OPT__(, ) __VA_ARGS__))

#define VEXA_FATAL(...) ::vexa::internal::FatalWith(__FILE__, __LINE__, __VA_ARGS__)

#define VEXA_CHECK(condition, ...) \
  ((condition) ? (void)0 : VEXA_FATAL("Check failed: " #condition " " __VA_OPT__(, ) __VA_ARGS__))

#define VEXA_CHECK_NOTNULL(pointer) \
  ::vexa::internal::CheckNotNull(__FILE__, __LINE__, "'" #pointer "' Must not be NULL", (pointer))

#define VEXA_ON_ERROR(action, text, ...)                                      \
  do {                                                                        \
    if (::vexa::VexaStatus step_status = (__VA_ARGS__); !step_status.ok()) {  \
      ::vexa::internal::LogFailedStep(__FILE__, __LINE__, text, step_status); \
      action;                                                                 \
    }                                                                         \
  } while (false)

#define VEXA_RETURN_IF_ERROR(...) VEXA_ON_ERROR(return step_status, #__VA_ARGS__, __VA_ARGS__)

#define VEXA_THROW_IF_ERROR(...) \
  VEXA_ON_ERROR(throw ::vexa::StatusError(step_status), #__VA_ARGS__, __VA_ARGS__)
