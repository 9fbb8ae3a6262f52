/*
 * Pins the serialized bytes of the model schema and the rules for reading operator arguments.
 * ProtoArgHelper looks an argument up by name, falls back to a default when it is absent, and
 * throws when the stored value does not fit the type asked for.
 */
#include <gmock/gmock.h>

#include "tests/vexa/support/test_graph.h"
#include "vexa/core/proto/arg_helper.h"
#include "vexa/utils/check.h"

namespace vexa::test {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;

TEST(Schema, KeepsItsWireFormat) {
  TestGraph graph;
  // The s suffix keeps the zero bytes, at which a plain literal would end.
  EXPECT_EQ(graph.Weight("t", Ints({4}, {1, 2, 3, 4})).SerializeAsString(),
            "\x08\x04\x10\x04\x2A\x01t\x30\x00\x38\x04"s);

  ConstTensor packed;
  packed.add_float_data(1);
  EXPECT_EQ(packed.SerializeAsString(), "\x1A\x04\x00\x00\x80\x3F"s);

  ConstTensor unknown_type;
  ASSERT_TRUE(unknown_type.ParseFromString("\x10\x0B"));
  // Type 11 is unknown here: it reads as the default, yet is written back unchanged, so nothing is
  // lost by rewriting a model.
  EXPECT_EQ(unknown_type.data_type(), DT_FLOAT);
  EXPECT_EQ(unknown_type.SerializeAsString(), "\x10\x0B");
}

TEST(ArgHelper, ReadsWhatIsThereAndRefusesWhatDoesNotFit) {
  TestGraph graph;
  OperatorDef& op = graph.Op("Any", {}, {"out"},
                             {{"axis", 1},
                              {"axis", 2},
                              {"huge", int64_t{1} << 31},
                              {"none", Shape{}},
                              {"list", {3, int64_t{1} << 40}},
                              {"mode", "floor"},
                              {"T", 99}});
  // Of two arguments with the same name the later one counts.
  EXPECT_EQ(ProtoArgHelper::GetOptionalArg(op, "axis", 0), 2);
  EXPECT_EQ(ProtoArgHelper::GetOptionalArg(op, "absent", 0.5f), 0.5f);
  EXPECT_EQ(ProtoArgHelper::GetOptionalArg(op, "mode", ""s), "floor");
  // An empty list that is present wins over the default.
  EXPECT_THAT(ProtoArgHelper::GetRepeatedArgs<int>(op, "none", {7}), ElementsAre());
  EXPECT_THAT(ProtoArgHelper::GetRepeatedArgs<int64_t>(op, "list"),
              ElementsAre(3, int64_t{1} << 40));

  EXPECT_THROW(ProtoArgHelper::GetOptionalArg(op, "axis", 0.f), StatusError);
  // 2^31 is one more than an int can hold. An integer is not turned into a float either, as the
  // line above shows.
  EXPECT_THROW(ProtoArgHelper::GetOptionalArg(op, "huge", 0), StatusError);
  EXPECT_THROW(ProtoArgHelper::GetRepeatedArgs<int>(op, "list"), StatusError);
  EXPECT_THROW(OpDataType(op), StatusError);

  ProtoArgHelper::SetProtoArg(&op, "axis", 5);
  ProtoArgHelper::SetProtoArg(&op, "alpha", 0.25f);
  EXPECT_EQ(ProtoArgHelper::GetOptionalArg(op, "axis", 0), 5);
  EXPECT_EQ(ProtoArgHelper::GetOptionalArg(op, "alpha", 0.f), 0.25f);
}

}  // namespace
}  // namespace vexa::test
