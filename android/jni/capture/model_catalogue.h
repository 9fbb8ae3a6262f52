// The face networks that the device may carry. No capture runs them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qohdr {

struct AiModelInfo {
  struct Tensor {
    std::string name;
    std::vector<int64_t> shape;
  };
  // A sample v enters the network as (v - mean) * norm.
  struct Normalisation {
    float mean;
    float norm;
  };
  enum DataFormat { kChannelsLast = 0, kChannelsFirst = 1 };

  std::string name;
  std::vector<Tensor> inputs;
  std::vector<Tensor> outputs;
  Normalisation normalisation;
  bool option_flag;
  DataFormat data_format = kChannelsFirst;
  std::string model_dir = "/storage/emulated/0/";
  std::string engine = "mnn";
  std::string device = "CPU";
  int device_code = 1;
  int option_a = 1;
  int option_b = 3;
  int option_c = 3;
};

// No capture calls these; only the interface keeps them.
const std::vector<AiModelInfo>& ai_model_table();
const std::map<std::string, int>& ai_model_index();

}  // namespace qohdr
