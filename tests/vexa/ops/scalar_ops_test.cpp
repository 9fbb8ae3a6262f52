/*
 * Checks conversions between number types and arithmetic with a scalar operand against literal
 * results. The Cast and ScalarMath tests run whole operators, while the FloatToHalf tests call the
 * conversion functions directly. Halves are compared as bit patterns, because a comparison of
 * values could not tell NaNs apart.
 */
#include <bit>
#include <climits>
#include <cmath>

#include "tests/vexa/ops/plain_loops.h"
#include "vexa/ops/common/eltwise_type.h"

namespace vexa::test {
namespace {

// A float goes to a small integer by way of int32: it saturates there, and then the low bits are
// kept. So 3e9 becomes INT_MAX and then 255, -3e9 becomes INT_MIN and then 0, and 300 becomes 44.
TEST(Cast, TruncatesAndSaturatesAsArmDoes) {
  const TestTensor values = Floats({6}, {2.9, -2.9, NAN, 3e9, -3e9, 300});
  ExpectOutputs({
      {"Cast", {values}, {}, IntList({2, -2, 0, INT_MAX, INT_MIN, 300})},
      {"Cast", {values}, {}, TestTensor::Of<uint8_t>({6}, {2, 254, 0, 255, 0, 44})},
      {"Cast", {IntList({-7, 1 << 30})}, {{"T", DT_INT32}}, Floats({2}, {-7, 1 << 30})},
  });
  // This type is stored as int16_t, and 65541 - 65536 = 5.
  EXPECT_EQ(RunOp("Cast", {Floats({2}, {-2, 65541})}, {}, {.output_types = {DT_RESERVED_9}}),
            TestTensor::Of<int16_t>({2}, {-2, 5}, DT_RESERVED_9));
}

TEST(Cast, TruncatesToHalfAndRoundsToFloat16) {
  // The first value lies 1.75 half steps above 1, so truncation gives 0x3C01 and rounding 0x3C02.
  // 65520 is midway between the largest half, 65504, and 65536.
  const TestTensor values =
      Floats({7}, {1.00170898f, 65520, -2, 0x1.8p-24f, 0x1p-25f, 1e6, -INFINITY});
  const auto expect_bits = [&](DataType type, const std::vector<uint16_t>& bits) {
    EXPECT_EQ(RunOp("Cast", {values}, {}, {.output_types = {type}}),
              TestTensor::Of({7}, bits, type));
  };
  expect_bits(DT_HALF, {0x3C01, 0x7BFF, 0xC000, 1, 0, 0x7C00, 0xFC00});
  expect_bits(DT_FLOAT16, {0x3C02, 0x7C00, 0xC000, 2, 0, 0x7C00, 0xFC00});
}

TEST(FloatToHalf, RestoresEveryHalf) {
  for (int bits = 0; bits <= 0xFFFF; ++bits) {
    const float value = HalfToFloat(bits);
    if (std::isnan(value)) continue;
    ASSERT_EQ(FloatToHalf(value), bits);
  }
}

// A NaN keeps its sign and the top of its payload, and comes out quiet, as from the hardware.
TEST(FloatToHalf, KeepsNaNsApartFromInfinities) {
  // The 13 low payload bits are dropped. Without the quiet bit 0x7F800001 would become 0x7C00, an
  // infinity.
  const std::pair<uint32_t, uint16_t> cases[] = {
      {0x7F800000, 0x7C00}, {0xFF800000, 0xFC00},  // infinities
      {0x7FC00000, 0x7E00}, {0xFFC00000, 0xFE00},  // quiet NaNs
      {0x7F800001, 0x7E00}, {0xFF801FFF, 0xFE00},  // payloads below the kept bits
      {0x7FA00000, 0x7F00}, {0x7F802000, 0x7E01},  // signalling, with kept payloads
      {0x7FFFFFFF, 0x7FFF},
  };
  for (const auto& [float_bits, half_bits] : cases) {
    EXPECT_EQ(FloatToHalf(std::bit_cast<float>(float_bits)), half_bits) << std::hex << float_bits;
  }
  // Starts at the first quiet NaN, since a signalling one would gain the quiet bit and not come
  // back the same.
  for (int bits = 0x7E00; bits <= 0x7FFF; ++bits) {
    ASSERT_EQ(FloatToHalf(HalfToFloat(bits)), bits);
    ASSERT_EQ(FloatToHalf(HalfToFloat(bits | 0x8000)), bits | 0x8000);
  }
}

TEST(ScalarMath, OrdersItsOperandsAndWrapsIntegers) {
  using enum ops::EltwiseType;
  const TestTensor five = Floats({1}, {5}), two = Floats({}, {2});
  // With the scalar first, SUB gives 2 - 5 = -3, and the weights follow the operands: 2 * 2 + 3 *
  // 5 = 19. POW and NEG disregard the order and give 5 * 5 and -5. For integers the scalar 2.9 is
  // cut to 2 before the division, and 65537 squared wraps to 131073.
  const Arg reversed = {"scalar_input_index", 0}, ints = {"T", DT_INT32};
  const Arg weights = {"coeff", std::vector<float>{2, 3}};
  ExpectOutputs({
      {"ScalarMath", {five}, {{"type", SUB}, {"scalar_input", 2.0f}}, Floats({1}, {3})},
      {"ScalarMath", {five, two}, {{"type", SUB}, reversed}, Floats({1}, {-3})},
      {"ScalarMath", {five, two}, {{"type", SUM}, weights, reversed}, Floats({1}, {19})},
      {"ScalarMath", {five, two}, {{"type", POW}, reversed}, Floats({1}, {25})},
      {"ScalarMath", {five, two}, {{"type", NEG}, reversed}, Floats({1}, {-5})},
      {"ScalarMath", {Floats({}, {NAN}), two}, {{"type", LEAST}}, two},
      {"ScalarMath", {two, two}, {{"type", EQUAL}}, Ints({}, {1})},
      {"ScalarMath",
       {IntList({-7})},
       {{"type", FLOOR_DIV}, {"scalar_input", 2.9f}, ints},
       IntList({-4})},
      {"ScalarMath", {IntList({-7}), Ints({}, {0})}, {{"type", DIV}, ints}, IntList({0})},
      {"ScalarMath", {IntList({65537}), Ints({}, {2})}, {{"type", POW}, ints}, IntList({131073})},
  });
  ExpectRefused({
      {"not support type 14", "ScalarMath", {five}},
      {"input dim size2", "ScalarMath", {Counting({1, 1})}, {{"type", SUM}}},
      {"should be 2", "ScalarMath", {five}, {{"type", SUM}, {"coeff", std::vector<float>{1}}}},
  });
}

}  // namespace
}  // namespace vexa::test
