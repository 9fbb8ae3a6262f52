/*
 * Builds the graph of a network that turns a 184 x 184 picture into two probabilities for each
 * pixel. Small constexpr helpers make the operations, Layers sets them out as rows, and BlobOrder
 * gives the order of the rows' constants in the weight blob. PortraitGraph joins these with the
 * input's name and shape. Rows are known by position, so sources, blob order and kLastConvolution
 * all depend on the table's order. NeutralPortraitWeights sets a single bias on top of that graph.
 */
#include "models/portrait/graph.h"

namespace models {
namespace {

using enum Activation;

// A 1 x 1 kernel mixes the channels at each place without reading neighbours, so only the channel
// count can change.
constexpr Op Pointwise(int channels, Activation activation) {
  return Conv(channels, 1, 1, activation);
}
// Three taps per axis span twice the dilation plus one: 3, 5, 13, 25 and 37 places for dilations
// of 1, 2, 6, 12 and 18. On the 12 x 12 map the outer taps of the last two fall outside wherever
// the centre lies, so only the centre weight reads the map.
constexpr Op Depthwise(int stride, int dilation, Activation activation) {
  return {OpType::kDepthwiseConv2d, activation, 0, 3, stride, dilation};
}
// The stride equals the window, so windows do not overlap. A window of 12 on the 12 x 12 map
// leaves one average for each channel.
constexpr Op Average(int window) {
  return {.type = OpType::kAveragePool, .kernel = window, .stride = window};
}
// The size is the side of a square result. Row 63 spreads the single average back over 12 x 12 so
// that it can be joined with the other views; rows 75 and 82 ask for the 46 their input already
// has.
constexpr Op Resize(int size) { return {.type = OpType::kResizeBilinear, .size = size}; }
// Sources are joined by channel, so their heights and widths must agree: five times 256 makes 1280
// channels at row 71, and 256 + 48 makes 304 at row 76.
constexpr Op kConcat = {OpType::kConcat};
constexpr Op kSoftmax = {OpType::kSoftmax};

// The index of the row in Layers whose bias NeutralPortraitWeights sets. It has to move with that
// row when the table grows or shrinks; the rows after it have no bias.
constexpr int kLastConvolution = 85;

// A row's index is its place in the list; the numbers in the margin are only comments. Sources are
// named where a row reads something other than just the row before, so inserting a row shifts the
// later indices they refer to. Strides of 2 take 184 to 92, 46, 23 and, rounding up, 12. Both
// sources of a sum need the same shape, as rows 8 and 5 do with 46 x 46 x 24. Rows without weights
// give two names instead of four.
std::vector<Layer> Layers() {
  // clang-format off
  return {
    //        operation                 operator    output      filter      bias       sources
    // The encoder, at 92 x 92. A block widens, filters each channel, and narrows again.
    /*  0 */ {Conv(32, 3, 2, kRelu6),  {"f4798270", "688e6d88", "3e5948d5", "a90466e7"}},
    /*  1 */ {Depthwise(1, 1, kRelu6), {"401a0339", "de08507b", "e58a72e7", "f03125ec"}},
    /*  2 */ {Pointwise(16, kLinear),  {"e7a026a7", "e133abce", "da2f3287", "6afe2740"}},
    // Down to 46 x 46.
    /*  3 */ {Pointwise(96, kRelu6),   {"c009c8ff", "14155bb5", "224387d5", "810e4b78"}},
    /*  4 */ {Depthwise(2, 1, kRelu6), {"550c02a1", "3b74390e", "006ff883", "b6c74c96"}},
    /*  5 */ {Pointwise(24, kLinear),  {"87a0ac21", "aa59b489", "38385343", "165d69a8"}},
    /*  6 */ {Pointwise(144, kRelu6),  {"d657cf70", "2af27f5f", "3763cfd2", "4480616a"}},
    /*  7 */ {Depthwise(1, 1, kRelu6), {"17f35a28", "ffec305a", "617d49ca", "98c84330"}},
    /*  8 */ {Pointwise(24, kLinear),  {"71b6dfb6", "702f1f1c", "f496d9ce", "6f69bea6"}},
    /*  9 */ {kSum,                    {"b38ff8f4", "283df218"}, {8, 5}},
    // Down to 23 x 23.
    /* 10 */ {Pointwise(144, kRelu6),  {"9c02508b", "44e165fb", "4344711e", "c307b00a"}},
    /* 11 */ {Depthwise(2, 1, kRelu6), {"fd631b5c", "a0bd717e", "bc96d5b5", "1326e878"}},
    /* 12 */ {Pointwise(32, kLinear),  {"3279456e", "d44cdada", "68358afe", "a5a641bf"}},
    /* 13 */ {Pointwise(192, kRelu6),  {"4c7e025f", "aa3ca5d6", "cd87347c", "d71a7d30"}},
    /* 14 */ {Depthwise(1, 1, kRelu6), {"3d3f79d4", "9989adb6", "746cc634", "b52975d0"}},
    /* 15 */ {Pointwise(32, kLinear),  {"8e9d4363", "1825894e", "4ab42e25", "ffce1de6"}},
    /* 16 */ {kSum,                    {"77d64249", "5b2d9227"}, {15, 12}},
    /* 17 */ {Pointwise(192, kRelu6),  {"3d469c13", "76e22fe3", "3928b639", "ef7e83a8"}},
    /* 18 */ {Depthwise(1, 1, kRelu6), {"28f6e99d", "baa80697", "ed977466", "4a845302"}},
    /* 19 */ {Pointwise(32, kLinear),  {"0d7f40e0", "2e646ed8", "ef52f8b1", "3e7dc2ca"}},
    /* 20 */ {kSum,                    {"16df20e2", "687e98a7"}, {19, 16}},
    // Down to 12 x 12.
    /* 21 */ {Pointwise(192, kRelu6),  {"ce1e5e7f", "ede2a049", "92640d97", "f8cb9c19"}},
    /* 22 */ {Depthwise(2, 1, kRelu6), {"fd0e8950", "674156c5", "702ff006", "90c3deb9"}},
    /* 23 */ {Pointwise(64, kLinear),  {"8bf9037a", "22619ea3", "776a2e59", "6d98a3a4"}},
    /* 24 */ {Pointwise(384, kRelu6),  {"20c61424", "30ef0460", "1525e774", "41cc75ae"}},
    /* 25 */ {Depthwise(1, 1, kRelu6), {"b1e0657b", "97ba6d32", "9e69c746", "f3c735fa"}},
    /* 26 */ {Pointwise(64, kLinear),  {"8743dde8", "6fcf08fa", "86735000", "d1f549ca"}},
    /* 27 */ {kSum,                    {"ff2d21ab", "ac5f2f4e"}, {26, 23}},
    /* 28 */ {Pointwise(384, kRelu6),  {"4de9e4b6", "e4276b52", "94d180fc", "abed6802"}},
    /* 29 */ {Depthwise(1, 1, kRelu6), {"4ebc924f", "348af7e7", "e0ee8637", "78a39920"}},
    /* 30 */ {Pointwise(64, kLinear),  {"7db3a97a", "3c329001", "1b221c33", "caa3d585"}},
    /* 31 */ {kSum,                    {"73fbc37a", "c3356bfe"}, {30, 27}},
    /* 32 */ {Pointwise(384, kRelu6),  {"60dece7a", "fb3f9525", "62d2d58d", "ebd85aeb"}},
    /* 33 */ {Depthwise(1, 1, kRelu6), {"4fe95c71", "580e5b99", "eed52055", "4834d09e"}},
    /* 34 */ {Pointwise(64, kLinear),  {"e1e7b475", "7b4bad6d", "189004f5", "ea9b9913"}},
    /* 35 */ {kSum,                    {"640950ce", "b13682c1"}, {34, 31}},
    /* 36 */ {Pointwise(384, kRelu6),  {"aedb29d3", "92ec93ea", "7f95def8", "834468c0"}},
    /* 37 */ {Depthwise(1, 1, kRelu6), {"d9b1524e", "bc6f206b", "1f415369", "723f33f1"}},
    /* 38 */ {Pointwise(96, kLinear),  {"dff50abb", "ed840010", "adac29c3", "4c40a0c0"}},
    /* 39 */ {Pointwise(576, kRelu6),  {"00d70df1", "40fa6a5c", "5d404eba", "4ae3081a"}},
    /* 40 */ {Depthwise(1, 1, kRelu6), {"09aa6a54", "54e99b24", "1d3b0fdf", "194f2788"}},
    /* 41 */ {Pointwise(96, kLinear),  {"556327a0", "2c8f9aa1", "e591c107", "f8578beb"}},
    /* 42 */ {kSum,                    {"64bcd16f", "4ae3edd3"}, {41, 38}},
    /* 43 */ {Pointwise(576, kRelu6),  {"1039fcb1", "e2990440", "fe4946c8", "e44d9d39"}},
    /* 44 */ {Depthwise(1, 1, kRelu6), {"79beda45", "2a79189a", "d29c1f36", "500ee86c"}},
    /* 45 */ {Pointwise(96, kLinear),  {"94f8e7e8", "9fc4218b", "34bf8b73", "9b1f2ce4"}},
    /* 46 */ {kSum,                    {"496c3661", "a8c30c3b"}, {45, 42}},
    /* 47 */ {Pointwise(576, kRelu6),  {"44d26307", "755112d7", "df52df88", "8e536bcc"}},
    /* 48 */ {Depthwise(1, 1, kRelu6), {"9ac4503b", "69c70b19", "c52668f7", "d718a58f"}},
    /* 49 */ {Pointwise(160, kLinear), {"7cebbb68", "e196ad72", "fb2463b5", "8e6079cb"}},
    // From here on dilation widens the view, in place of strides.
    /* 50 */ {Pointwise(960, kRelu6),  {"cd2209c1", "ceabf7d5", "be3f590d", "3e9ea31b"}},
    /* 51 */ {Depthwise(1, 2, kRelu6), {"ccaf4cbf", "cce377bc", "51ed1d41", "39edbe41"}},
    /* 52 */ {Pointwise(160, kLinear), {"2c404b0d", "17e3b4ec", "5d8d28dd", "fdb20655"}},
    /* 53 */ {kSum,                    {"8536a6c3", "546b9925"}, {52, 49}},
    /* 54 */ {Pointwise(960, kRelu6),  {"df9e46cf", "5205eb12", "d8b93d74", "05969aef"}},
    /* 55 */ {Depthwise(1, 2, kRelu6), {"85a43f2b", "de827695", "21db533a", "710adf6f"}},
    /* 56 */ {Pointwise(160, kLinear), {"a900d6fc", "bef1a714", "f97dc064", "bbdb9add"}},
    /* 57 */ {kSum,                    {"7ae7685e", "7ab1e732"}, {56, 53}},
    /* 58 */ {Pointwise(960, kRelu6),  {"4f54eafe", "22495f97", "3f8a111e", "ed01ba09"}},
    /* 59 */ {Depthwise(1, 2, kRelu6), {"c43eecbb", "a247cbce", "e7732f00", "4eb20164"}},
    /* 60 */ {Pointwise(320, kLinear), {"f81d1fb8", "f4a5ba10", "0c07e120", "71f6c7f2"}},
    // Five views of the encoding, from the whole picture to single places, and their mixture.
    /* 61 */ {Average(12),             {"c19ae306", "8b5de32f"}},
    /* 62 */ {Pointwise(256, kRelu),   {"20e371ec", "b996e8ce", "44c4e4e0", "a1b5c4d6"}},
    /* 63 */ {Resize(12),              {"9541c632", "ec66e1c6"}},
    /* 64 */ {Pointwise(256, kRelu),   {"5eb5eaed", "3aa73b21", "799c5dcf", "213a7706"}, {60}},
    /* 65 */ {Depthwise(1, 6, kRelu),  {"55e6a424", "84430375", "271cf116", "7330cc88"}, {60}},
    /* 66 */ {Pointwise(256, kRelu),   {"c22ef13d", "80ea744e", "6b9c6e70", "ee58bc46"}},
    /* 67 */ {Depthwise(1, 12, kRelu), {"3802b047", "0a0b4bc9", "f3092d64", "e8681f28"}, {60}},
    /* 68 */ {Pointwise(256, kRelu),   {"62da614d", "4ae0c408", "4d88e5ad", "d23d2030"}},
    /* 69 */ {Depthwise(1, 18, kRelu), {"5f18c9e3", "0a11a677", "6a0df23f", "57b35b9f"}, {60}},
    /* 70 */ {Pointwise(256, kRelu),   {"7b1842ac", "63d189ce", "b3418f8b", "fdc80ac1"}},
    /* 71 */ {kConcat,                 {"77c22ebc", "19c8014e"}, {63, 64, 66, 68, 70}},
    /* 72 */ {Pointwise(256, kRelu),   {"2b417837", "eca150b1", "946f9875", "12a62afc"}},
    // The decoder, at 46 x 46, with detail from the encoder. It ends in a score for each class.
    /* 73 */ {Resize(46),              {"26321638", "1ce8bdf0"}},
    /* 74 */ {Pointwise(48, kRelu),    {"b5c6abfb", "4b5e806f", "e1a934ff", "dcd540da"}, {7}},
    /* 75 */ {Resize(46),              {"e50fdd8c", "4b7b49a7"}},
    /* 76 */ {kConcat,                 {"364d2525", "a6254609"}, {73, 75}},
    /* 77 */ {Depthwise(1, 1, kRelu),  {"18ed8df0", "97ba4d3c", "1839af6e", "616d69ce"}},
    /* 78 */ {Pointwise(256, kRelu),   {"6f21adac", "b93fe357", "a6154252", "685d4b0c"}},
    /* 79 */ {Depthwise(1, 1, kRelu),  {"832e7825", "1d39d1b9", "a096eb59", "1be26e5d"}},
    /* 80 */ {Pointwise(256, kRelu),   {"eac85de7", "75cb0902", "85576933", "ff8f12d0"}},
    /* 81 */ {Pointwise(2, kLinear),   {"1b8b22c5", "b128da73", "96bdaadd", "783a35c4"}},
    // Up to 184 x 184, and a small correction there.
    /* 82 */ {Resize(46),              {"2f78eec3", "d8e198a0"}},
    /* 83 */ {Resize(184),             {"473dfbf9", "a7d15304"}},
    /* 84 */ {Conv(2, 3, 1, kRelu),    {"31529f43", "4c039254", "ec3e4e31", "d5cb9b2a"}},
    /* 85 */ {Conv(2, 3, 1, kLinear),  {"3681b725", "2f4135aa", "4d1dc113", "014ee03f"}},
    /* 86 */ {kSum,                    {"e9d40da4", "93c03c15"}, {83, 85}},
    /* 87 */ {kSoftmax,                {"2e8637ba", "softmax/Reshape_1"}},
  };
  // clang-format on
}

// The depthwise biases come first; then each layer's filter, with its bias unless that has come.
std::vector<Constant> BlobOrder(const std::vector<Layer>& layers) {
  std::vector<Constant> head, rest;
  for (int i = 0; i < std::ssize(layers); ++i) {
    // The filter goes before its bias, except that a depthwise bias goes to head. Rows 0 to 2 put
    // bias 1 in head, and filter 0, bias 0, filter 1, filter 2, bias 2 in rest. Rows without
    // weights, such as the sum at 9, get both entries too.
    rest.push_back({i, Role::kFilter});
    (layers[i].op.type == OpType::kDepthwiseConv2d ? head : rest).push_back({i, Role::kBias});
  }
  head.insert(head.end(), rest.begin(), rest.end());
  return head;
}

}  // namespace

const Graph& PortraitGraph() {
  // Made on the first call, while other threads that call wait, and shared from then on. Model
  // keeps a bare pointer to its graph, so this has to be one lasting object. BlobOrder is handed
  // over as a function, not called here.
  static const Graph graph({"photo_net_b184_version1_20190506", "2022-01-13 16:59:29"},
                           {"input", {1, 184, 184, 3}}, Layers(), BlobOrder);
  return graph;
}

// Zeros alone would give a probability of one half, which a capture takes for a person.
Weights NeutralPortraitWeights() {
  // With scores of 10 and 0 the softmax gives a person 1 / (1 + e^10), about 0.000045, which is
  // 0.012 of a level.
  constexpr float kBackgroundScore = 10;  // leaves a person far less than one level in 255
  Weights weights(PortraitGraph());
  // Channel 0 is background. With the other weights zero, row 83 adds nothing to row 85, so the
  // bias reaches the softmax unchanged. Row 85 is linear; kRelu6 would cut the 10 to 6.
  weights.SetBias(kLastConvolution, 0, kBackgroundScore);
  // The caller must keep the result in a variable before making a Model of it: Model points into
  // the Weights and refuses a temporary.
  return weights;
}

}  // namespace models
