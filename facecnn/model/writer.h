// Writes networks in the format of format.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "facecnn/model/format.h"

namespace facecnn {

using Bytes = std::vector<uint8_t>;

template <class Record>
void Append(Bytes& bytes, const Record& record) {
  const auto raw = std::bit_cast<std::array<uint8_t, sizeof(Record)>>(record);
  for (const uint8_t byte : raw) bytes.push_back(byte);
}

template <class T>
void Append(Bytes& bytes, const std::vector<T>& values) {
  for (const T& value : values) Append(bytes, value);
}

void Append(Bytes& bytes, const ConvParams& conv);

// Records and arrays, back to back.
template <class... Pieces>
Bytes Pack(const Pieces&... pieces) {
  Bytes bytes;
  (Append(bytes, pieces), ...);
  return bytes;
}

class ModelWriter {
 public:
  ModelWriter(int width, int height, int channels);

  // Adds a layer and returns its index. `chunk` is the record of the layer's type and its arrays.
  int Add(LayerType type, std::string_view name, const std::vector<Bottom>& bottoms,
          const Bytes& chunk, int top_count = 1);

  Bytes Finish() const;

 private:
  ModelHeader header_;
  Bytes layer_records_;
  Bytes chunks_;
};

// Writes a model file for the build to embed. False if the file could not be written whole.
bool SaveModel(const std::string& path, const Bytes& model);

}  // namespace facecnn
