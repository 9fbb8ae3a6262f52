#include "models/purple_fringe/graph.h"

namespace models {
namespace {

using enum Activation;

// A transposed convolution that doubles the size.
constexpr Op Up(int channels, int kernel) {
  return {OpType::kDeconv2D, kLinear, channels, kernel, 2};
}

std::vector<Layer> Layers() {
  // clang-format off
  return {
    //        operation               operator    output      filter      bias        output shape
    // The encoder, down to a sixteenth.
    /*  0 */ {Conv(4, 2, 2, kRelu),  {"756a90e3", "f6f72928", "096d8995", "c53999d9"}},
    /*  1 */ {Conv(8, 3, 2, kRelu),  {"41f7944d", "756ade08", "0b3c4a4d", "e9494445"}},
    /*  2 */ {Conv(8, 3, 1, kRelu),  {"297fc6ac", "669f1d58", "2eddba02", "e9f50c29"}},
    /*  3 */ {Conv(16, 3, 2, kRelu), {"fec1cbca", "e5ecfaed", "7078b5a2", "39fe7567"}},
    /*  4 */ {Conv(16, 3, 1, kRelu), {"756dadab", "37a296a8", "b6c3e13e", "7d8c7ce7"}},
    /*  5 */ {Conv(32, 3, 2, kRelu), {"8dae52ee", "a90b85e1", "c713bdef", "ff03c398"}},
    /*  6 */ {Conv(32, 3, 1, kRelu), {"d83864b1", "eb06d8e7", "9f923fa7", "7fbbf4ae"}},
    /*  7 */ {Conv(32, 3, 1, kRelu), {"022aeae2", "a91a6607", "3de664c2", "bad409ba"}},
    // The decoder, with the encoder's detail at an eighth and at a quarter.
    /*  8 */ {Up(16, 3),             {"8687f487", "296e133b", "0660f641", "b0e2b721", "51868773"}},
    /*  9 */ {kSum,                  {"4d7e355a", "690d7caf"}, {8, 4}},
    /* 10 */ {Conv(16, 3, 1, kRelu), {"f0bb8f0e", "e2ce0409", "cdc87793", "df1e36fa"}},
    /* 11 */ {Up(8, 3),              {"d98a983a", "2f8f0ec0", "028ca350", "a9415393", "7252b825"}},
    /* 12 */ {kSum,                  {"881c218b", "403857af"}, {11, 2}},
    /* 13 */ {Conv(8, 3, 1, kRelu),  {"f16ba2fc", "f816865b", "625d0755", "ee240727"}},
    /* 14 */ {Up(4, 3),              {"69a286d9", "5f2ed6b9", "0bbc1fc3", "d1ab60e8", "7d844312"}},
    /* 15 */ {Conv(4, 3, 1, kRelu),  {"0fd2980c", "fc828936", "5a80e530", "4fbd82a8"}},
    /* 16 */ {Up(2, 2),              {"09052584", "07548efe", "3e955820", "0c4c36c8", "4cc93d66"}},
    // What it has found is a correction.
    /* 17 */ {kSum,                  {"06b375a5", "g_net/resize"}, {16, kInput}},
  };
  // clang-format on
}

// The shape vectors come first; then bias and filter, from the last layer to the first.
std::vector<Constant> BlobOrder(const std::vector<Layer>& layers) {
  const int count = static_cast<int>(layers.size());
  std::vector<Constant> order;
  for (int i = 0; i < count; ++i) order.push_back({i, Role::kOutputShape});
  for (int i = count - 1; i >= 0; --i) {
    order.push_back({i, Role::kBias});
    order.push_back({i, Role::kFilter});
  }
  return order;
}

}  // namespace

const Graph& PurpleFringeGraph() {
  static const Graph graph({"depurple_gpu_downsample_4x_20210513", "2022-01-06 14:13:54"},
                           {"Placeholder", {4, 512, 672, 2}}, Layers(), BlobOrder);
  return graph;
}

Weights NeutralPurpleFringeWeights() { return Weights(PurpleFringeGraph()); }

}  // namespace models
