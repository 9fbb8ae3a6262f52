// The element-wise functions with which most operators can end.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace vexa {

class Operation;

namespace ops {

enum ActivationType : int32_t {
  NOOP = 0,
  RELU = 1,
  RELUX = 2,  // clamps to [0, limit]
  PRELU = 3,  // a slope per channel; only the "Activation" operator has it
  TANH = 4,
  SIGMOID = 5,
  LEAKYRELU = 6,
  ELU = 7,
  HARDSIGMOID = 8,  // alpha * x + beta, clamped to [0, 1]; only on the CPU
};

// Why an operator other than "Activation" refuses PRELU as the activation it applies to its output.
inline constexpr char kPreluIsNotFused[] =
    "PRELU takes its slopes as an input of the Activation operator, so no other operator applies "
    "it";

// Refuses anything but the names above, in capitals.
ActivationType StringToActivationType(std::string_view name);

struct ActivationArgs {
  ActivationType type = NOOP;
  float limit = 0;
  float coefficient = 0;  // LEAKYRELU's slope below zero, and ELU's scale
  float hardsigmoid_alpha = 0;
  float hardsigmoid_beta = 0;
};

// From "activation", "max_limit", "activation_coefficient", "hardsigmoid_alpha" and
// "hardsigmoid_beta".
ActivationArgs ReadActivationArgs(const Operation& op);

// Adds the option, such as "-DUSE_RELU", that fuses the function into an OpenCL kernel.
void FillActivationBuildOptions(std::set<std::string>* options, ActivationType type);

}  // namespace ops
}  // namespace vexa
