// What a run records about its operators when the caller asks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vexa {

struct CallStats {
  int64_t start_micros = 0;
  int64_t end_micros = 0;
};

// An OpenCL kernel that finds one in its context sets `wait_fn` to a function that waits for the
// kernel and writes its times, if given a record.
struct StatsFuture {
  std::function<void(CallStats*)> wait_fn;
};

struct ConvPoolArgs {
  std::vector<int> strides;
  int padding_type = -1;
  std::vector<int> paddings;
  std::vector<int> dilations;
  std::vector<int64_t> kernels;
};

struct OperatorStats {
  std::string operator_name;
  std::string type;
  std::vector<std::vector<int64_t>> output_shape;
  ConvPoolArgs args;
  CallStats stats;
};

struct RunMetadata {
  std::vector<OperatorStats> op_stats;  // each run appends
};

}  // namespace vexa
