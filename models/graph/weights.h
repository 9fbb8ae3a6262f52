#pragma once

#include <span>
#include <vector>

#include "models/graph/graph.h"

namespace models {

// A weight blob in the making. It starts with the shape vectors in place and all weights zero.
class Weights {
 public:
  explicit Weights(const Graph& graph);

  const Graph& graph() const { return *graph_; }
  std::span<const unsigned char> blob() const { return blob_; }

  // Both round to half precision, and throw std::out_of_range for a weight that does not exist. A
  // depthwise filter has the one output 0.
  void SetFilter(int layer, int output, int input, int y, int x, float value);
  void SetBias(int layer, int channel, float value);

 private:
  void Set(int layer, Role role, const Shape& position, float value);

  const Graph* graph_;
  std::vector<unsigned char> blob_;
};

}  // namespace models
