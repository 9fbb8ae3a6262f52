/*
 * Pins down how the constants of two networks are laid out, compares both networks with the
 * interpreter on the CPU, and checks that data of the wrong size is refused. The layout test reads
 * only the description built from each model's graph, while the others load the networks into an
 * engine.
 */
#include <gmock/gmock.h>

#include <set>

#include "models/description.h"
#include "models/portrait/graph.h"
#include "models/purple_fringe/graph.h"
#include "tests/models/interpreter.h"
#include "vexa/proto/vexa.pb.h"

namespace models::test {
namespace {

// Trained files rely on these places.
TEST(Networks, TheTensorsTileTheEmbeddedBlobs) {
  const struct {
    Model model;
    int operators, tensors;
    size_t bytes;
    std::map<std::string, int64_t> offsets;
  } cases[] = {
      {photo_net_b184_version1_20190506(),
       88,
       136,
       5'402'748,
       {{"1be26e5d", 16'800},
        {"3e5948d5", 17'312},
        {"946f9875", 4'433'952},
        {"014ee03f", 5'402'744}}},
      {depurple_gpu_downsample_4x_20210513(),
       18,
       34,
       73'468,
       {{"4cc93d66", 48}, {"0c4c36c8", 64}, {"0660f641", 9'172}, {"096d8995", 73'404}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model.ModelName());
    const auto description = CreateMultiNet(c.model.graph());
    const vexa::NetDef& net = description->net_def(0);
    EXPECT_EQ(net.op_size(), c.operators);
    EXPECT_EQ(net.tensors_size(), c.tensors);

    // Where the previous tensor ended. Each must start exactly there, so neither a gap nor an
    // overlap can pass, and the last must end with the blob.
    int64_t end = 0;
    std::map<std::string, int64_t> offsets;
    for (const vexa::ConstTensor& tensor : net.tensors()) {
      EXPECT_EQ(offsets[tensor.name()] = tensor.offset(), end);
      // Halves take two bytes, the other constants four.
      end += tensor.data_size() * (tensor.data_type() == vexa::DT_HALF ? 2 : 4);
    }
    EXPECT_THAT(offsets, testing::IsSupersetOf(c.offsets));
    EXPECT_EQ(end, c.bytes);
    EXPECT_EQ(net.data_size(), c.bytes);
    EXPECT_EQ(c.model.ModelDataSize(), c.bytes);
    EXPECT_THAT(c.model.ModelChecksum(), testing::MatchesRegex("[0-9a-f]{64},[0-9a-f]{64}"));

    std::set<std::string> names;
    for (const auto& [name, offset] : offsets) names.insert(name);
    for (const vexa::OperatorDef& op : net.op()) names.insert({op.name(), op.output(0)});
    // Operators, their outputs and the constants must all have different names, since a shared one
    // would shrink the set. The first network has 2 * 88 + 136 = 312.
    EXPECT_EQ(names.size(), 2 * c.operators + c.tensors);
  }
}

TEST(Networks, ThePortraitNetworkMatchesTheInterpreterOnTheCpu) {
  ExpectEngineMatchesInterpreter(PortraitGraph(), vexa::RT_CPU, 1e-4);
}

TEST(Networks, ThePurpleFringeNetworkMatchesTheInterpreterOnTheCpu) {
  ExpectEngineMatchesInterpreter(PurpleFringeGraph(), vexa::RT_CPU, 1e-4);
}

TEST(Networks, WeightsAndArraysOfTheWrongSizeAreRefused) {
  Weights weights = NeutralPurpleFringeWeights();
  EXPECT_THROW(weights.SetBias(9, 0, 1), std::out_of_range);  // a sum
  // The 2 is a row, beyond the filter of the first layer.
  EXPECT_THROW(weights.SetFilter(0, 0, 0, 2, 0, 1), std::out_of_range);

  const vexa::VexaEngineConfig config(vexa::RT_CPU);
  // Two engines, so that the load that fails cannot affect the one that must succeed.
  vexa::VexaEngine starved(config), engine(config);
  // The blob is one half-precision value short.
  EXPECT_FALSE(Model(weights.graph(), weights.blob().subspan(2), "").LoadInto(starved).ok());
  const Model model(weights);
  ASSERT_TRUE(model.LoadInto(engine).ok());
  // Matches neither the input nor the output of the network.
  std::vector<float> few(100);
  EXPECT_EQ(model.Run(engine, few, few).code(), vexa::VEXA_INVALID_ARGS);
}

}  // namespace
}  // namespace models::test
