/*
 * Builds a model in memory: each added layer extends the layer records and the chunks in step, and
 * finishing joins them behind the header. Layers must be added in running order, as a layer's
 * index is the count of those before it.
 */
#include "facecnn/model/writer.h"

#include <algorithm>
#include <fstream>

namespace facecnn {

void Append(Bytes& bytes, const ConvParams& conv) {
  // An odd count, such as 9 weights, gets one zero byte, so the bias starts at an even offset.
  const Bytes filler(conv.weights.size() % 2);
  Append(bytes, Pack(conv.record, conv.weights, filler, conv.bias, conv.weight_scale));
}

ModelWriter::ModelWriter(int width, int height, int channels)
    : header_{{}, width, height, channels, 0} {
  std::ranges::copy(kModelVersion, header_.version);
}

int ModelWriter::Add(LayerType type, std::string_view name, const std::vector<Bottom>& bottoms,
                     const Bytes& chunk, int top_count) {
  LayerRecord record{type, {}, static_cast<int32_t>(bottoms.size()), top_count, {}, {}};
  // Longer names are cut to 127 bytes, which keeps the closing zero.
  name.copy(record.name, sizeof(record.name) - 1);
  record.bottom_layers.fill(-1);
  record.bottom_outputs.fill(-1);
  for (size_t i = 0; i < bottoms.size(); ++i) {
    // Throws std::out_of_range beyond kMaxLayerLinks inputs.
    record.bottom_layers.at(i) = bottoms[i].layer;
    record.bottom_outputs.at(i) = bottoms[i].output;
  }
  Append(layer_records_, record);
  Append(chunks_, ChunkHeader{header_.layer_count, static_cast<int32_t>(chunk.size())});
  Append(chunks_, chunk);
  return header_.layer_count++;
}

Bytes ModelWriter::Finish() const {
  return Pack(header_, layer_records_, static_cast<int32_t>(chunks_.size()), chunks_);
}

bool SaveModel(const std::string& path, const Bytes& model) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(model.data()), std::ssize(model));
  // Closing flushes the buffer, so a late write error still shows in the result.
  file.close();
  return !file.fail();
}

}  // namespace facecnn
