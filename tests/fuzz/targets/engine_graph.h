// The input of the target engine_graph: two bytes for the size of the weights, the weights, and the
// serialized model.
#pragma once

#include <optional>

#include "tests/fuzz/fuzz_target.h"
#include "vexa/proto/vexa.pb.h"

namespace fuzz {

struct EngineInput {
  static std::optional<EngineInput> parse(std::span<const uint8_t> bytes);
  Bytes serialized() const;

  Bytes weights;
  vexa::MultiNetDef model;
};

}  // namespace fuzz
