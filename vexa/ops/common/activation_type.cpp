/*
 * Translates activation names to codes, reads an operator's activation arguments and turns a code
 * into a kernel build option. The name table serves both directions, so its order must match the
 * enum's values.
 */
#include "vexa/ops/common/activation_type.h"

#include <algorithm>
#include <array>

#include "vexa/core/ops/operator.h"

namespace vexa::ops {
namespace {

// By code.
constexpr std::array<std::string_view, 9> kNames = {
    "NOOP", "RELU", "RELUX", "PRELU", "TANH", "SIGMOID", "LEAKYRELU", "ELU", "HARDSIGMOID"};

}  // namespace

ActivationType StringToActivationType(std::string_view name) {
  // The position is the code: "RELUX" is found at index 2, which is RELUX.
  const auto found = std::ranges::find(kNames, name);
  if (found == kNames.end()) VEXA_REFUSE("Unknown activation type: ", name);
  return static_cast<ActivationType>(found - kNames.begin());
}

ActivationArgs ReadActivationArgs(const Operation& op) {
  return {.type = StringToActivationType(op.GetOptionalArg<std::string>("activation", "NOOP")),
          .limit = op.GetOptionalArg("max_limit", 0.0f),
          .coefficient = op.GetOptionalArg("activation_coefficient", 0.0f),
          .hardsigmoid_alpha = op.GetOptionalArg("hardsigmoid_alpha", 0.0f),
          .hardsigmoid_beta = op.GetOptionalArg("hardsigmoid_beta", 0.0f)};
}

void FillActivationBuildOptions(std::set<std::string>* options, ActivationType type) {
  // HARDSIGMOID lies above ELU and is refused here. NOOP passes but adds no option.
  if (type < NOOP || type > ELU) VEXA_REFUSE("Unknown activation type: ", type);
  if (type != NOOP) options->insert(MakeString("-DUSE_", kNames[type]));
}

}  // namespace vexa::ops
