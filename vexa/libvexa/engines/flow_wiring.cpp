#include "vexa/libvexa/engines/flow_wiring.h"

#include <algorithm>
#include <cstddef>
#include <memory>

#include "vexa/utils/check.h"

namespace vexa {
namespace {

// The buffers between graphs. A flow copies all its inputs before it writes an output, so a buffer
// is free again for the outputs of its last reader.
class InterFlowBuffers {
 public:
  // The smallest buffer that is large enough and free for graph `writer`, or a new one.
  std::shared_ptr<void> Take(index_t bytes, size_t writer, size_t last_reader) {
    auto block = std::find_if(blocks_.lower_bound(bytes), blocks_.end(),
                              [&](const auto& entry) { return entry.second.free_from <= writer; });
    if (block == blocks_.end()) {
      block = blocks_.emplace(bytes, Block{std::shared_ptr<std::byte[]>(new std::byte[bytes]), 0});
    }
    block->second.free_from = std::max(last_reader, writer + 1);
    return block->second.memory;
  }

 private:
  struct Block {
    std::shared_ptr<void> memory;
    size_t free_from;  // a graph's index
  };

  std::multimap<index_t, Block> blocks_;  // by bytes
};

// The index of the last graph that reads each name.
std::map<std::string, size_t> LastReaders(std::span<const NetDef* const> net_defs) {
  std::map<std::string, size_t> last_readers;
  for (size_t index = 0; index < net_defs.size(); ++index) {
    for (const InputOutputInfo& input : net_defs[index]->input_info()) {
      last_readers[input.name()] = index;
    }
  }
  return last_readers;
}

// Between graphs a tensor holds 32-bit elements, whatever its type inside them.
VexaTensor IntermediateTensor(const InputOutputInfo& info, InterFlowBuffers& buffers, size_t writer,
                              size_t last_reader) {
  const Shape shape = ToShape(info.dims());
  return {shape, buffers.Take(ElementCount(shape) * sizeof(float), writer, last_reader),
          static_cast<DataFormat>(info.data_format()),
          info.data_type() == DT_INT32 ? IDT_INT32 : IDT_FLOAT};
}

}  // namespace

std::vector<FlowWiring> WireFlows(std::span<const NetDef* const> net_defs,
                                  const std::vector<std::string>& input_nodes,
                                  const std::vector<std::string>& output_nodes) {
  // These two shrink as the names find their graphs.
  std::set<std::string> in_nodes(input_nodes.begin(), input_nodes.end());
  std::set<std::string> out_nodes(output_nodes.begin(), output_nodes.end());
  std::map<std::string, size_t> last_readers = LastReaders(net_defs);
  std::set<std::string> produced;
  InterFlowBuffers buffers;

  std::vector<FlowWiring> wirings(net_defs.size());
  for (size_t index = 0; index < net_defs.size(); ++index) {
    FlowWiring& wiring = wirings[index];
    for (const InputOutputInfo& input : net_defs[index]->input_info()) {
      const std::string& name = input.name();
      if (produced.contains(name)) {
        wiring.earlier_inputs.insert(name);
      } else if (wiring.model_inputs.insert(name).second) {
        VEXA_REQUIRE(in_nodes.erase(name) > 0, "Can not find flow's input: ", name);
      }
    }
    for (const InputOutputInfo& output : net_defs[index]->output_info()) {
      const std::string& name = output.name();
      const std::string& key = output.alias().empty() ? name : output.alias();
      if (!wiring.output_keys.emplace(name, key).second) continue;
      produced.insert(key);
      if (out_nodes.erase(name) > 0) {
        wiring.model_outputs.insert(name);
      } else {
        wiring.intermediate_outputs[name] =
            IntermediateTensor(output, buffers, index, last_readers[key]);
      }
    }
  }
  VEXA_REQUIRE(out_nodes.size() == 0, "can not find output in model: ", out_nodes);
  VEXA_REQUIRE(in_nodes.size() == 0, "can not find input in model: ", in_nodes);
  return wirings;
}

}  // namespace vexa
