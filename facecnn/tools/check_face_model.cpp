// Checks a face model before the build embeds it, so that a truncated or damaged file fails the
// build and never reaches a capture. The file must be the face network: the neutral model's header,
// layers and chunk sizes, values that the engine loads, and output units that are positive.
//
//   check_face_model MODEL OUTPUT    copies MODEL to OUTPUT if it passes
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "facecnn/model/face_graph.h"
#include "facecnn/net/graph.h"

namespace facecnn {
namespace {

// Why `model` is not a face model, or null.
const char* Fault(const Bytes& model) {
  const Bytes neutral = WriteFaceModel(NeutralFaceWeights());
  if (model.size() != neutral.size()) return "its size is not that of the face network";
  // Everything up to the first chunk describes the graph, and so do the chunks' headers.
  ModelHeader header;
  std::memcpy(&header, neutral.data(), sizeof(header));
  const size_t records =
      sizeof(ModelHeader) + header.layer_count * sizeof(LayerRecord) + sizeof(int32_t);
  if (std::memcmp(model.data(), neutral.data(), records) != 0) {
    return "its layers are not those of the face network";
  }
  for (size_t at = records; at < neutral.size();) {
    ChunkHeader expected, actual;
    std::memcpy(&expected, &neutral[at], sizeof(expected));
    std::memcpy(&actual, &model[at], sizeof(actual));
    if (std::memcmp(&expected, &actual, sizeof(expected)) != 0) {
      return "its chunks are not those of the face network";
    }
    at += sizeof(ChunkHeader) + expected.length;
  }
  const std::optional<Graph> graph = ParseModel(model, Backend::kCpu);
  if (!graph) return "the engine does not load it";
  for (const auto& layer : graph->layers) {
    const float unit = layer->output_scale();
    if (!std::isfinite(unit) || unit <= 0) return "an output unit is not a positive number";
  }
  return nullptr;
}

}  // namespace
}  // namespace facecnn

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s MODEL OUTPUT\n", argv[0]);
    return 2;
  }
  std::ifstream input(argv[1], std::ios::binary);
  if (!input) {
    std::perror(argv[1]);
    return 1;
  }
  const facecnn::Bytes model{std::istreambuf_iterator<char>(input), {}};
  if (const char* fault = facecnn::Fault(model)) {
    std::fprintf(stderr, "%s is no face model: %s\n", argv[1], fault);
    return 1;
  }
  if (!facecnn::SaveModel(argv[2], model)) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
