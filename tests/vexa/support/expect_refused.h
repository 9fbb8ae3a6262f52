/*
 * Runs each listed operator through TryOp and expects VEXA_INVALID_ARGS with a status text that
 * contains the given reason, so a refusal on other grounds does not pass.
 */
#pragma once

#include <gmock/gmock.h>

#include "tests/vexa/support/cpu_rig.h"

namespace vexa::test {

struct Refusal {
  std::string reason;  // a piece of the status's text
  std::string type;
  std::vector<TestTensor> inputs;
  Args args = {};
};

inline void ExpectRefused(const std::vector<Refusal>& refusals) {
  for (const auto& [reason, type, inputs, args] : refusals) {
    const VexaStatus status = TryOp(type, inputs, args).status;
    EXPECT_EQ(status, VEXA_INVALID_ARGS) << type << ": " << reason;
    EXPECT_THAT(status.information(), testing::HasSubstr(reason));
  }
}

}  // namespace vexa::test
