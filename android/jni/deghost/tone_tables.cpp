/*
 * Holds three fixed tone curves and hands them out as 256-entry tables. One is stored level by
 * level and padded with white, while the other two are short lists of knots joined by straight
 * lines. Each call builds its table anew, so a caller may change what it gets without touching the
 * constants or another caller's table.
 */
#include "deghost/tone_tables.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace qohdr {
namespace {

// Levels 0 to 169; all above are white.
// clang-format off
constexpr uint8_t kFixedTones[] = {
      0,   3,   6,   9,  12,  15,  17,  20,  23,  26,  28,  31,  34,  36,  39,  41,
     44,  46,  49,  51,  53,  56,  58,  60,  62,  65,  67,  69,  71,  73,  75,  78,
     80,  82,  84,  86,  88,  90,  91,  93,  95,  97,  99, 101, 103, 104, 106, 108,
    110, 111, 113, 115, 116, 118, 120, 121, 123, 125, 126, 128, 129, 131, 132, 134,
    135, 137, 138, 140, 141, 143, 144, 146, 147, 148, 150, 151, 153, 154, 155, 157,
    158, 159, 161, 162, 163, 165, 166, 167, 169, 170, 171, 172, 174, 175, 176, 177,
    179, 180, 181, 182, 183, 185, 186, 187, 188, 189, 191, 192, 193, 194, 195, 196,
    197, 199, 200, 201, 202, 203, 204, 205, 206, 208, 209, 210, 211, 212, 213, 214,
    215, 216, 217, 218, 219, 220, 221, 222, 223, 224, 225, 227, 228, 229, 230, 231,
    231, 232, 233, 234, 235, 236, 237, 238, 239, 240, 241, 242, 243, 244, 245, 246,
    246, 247, 248, 249, 250, 251, 251, 252, 253, 254};
// clang-format on

struct Knot {
  int level;
  int tone;
};

// Knots must start at level 0, end at 255 and rise strictly in level: a gap at either end would
// leave table entries unset, and a repeated level would divide by zero.
constexpr Knot kSteepKnots[] = {{0, 1},    {1, 9},    {2, 17},   {3, 25},   {4, 32},
                                {8, 59},   {16, 105}, {32, 165}, {48, 202}, {64, 227},
                                {80, 248}, {85, 254}, {86, 255}, {255, 255}};

constexpr Knot kDarkKnots[] = {{0, 1},     {1, 1},     {2, 2},    {4, 2},    {16, 6},
                               {32, 11},   {64, 24},   {96, 40},  {128, 58}, {160, 81},
                               {192, 106}, {224, 136}, {255, 168}};

// The table that runs straight from knot to knot.
cv::Mat table_through(std::span<const Knot> knots) {
  cv::Mat table(1, 256, CV_8UC1);
  for (size_t i = 1; i < knots.size(); ++i) {
    const Knot from = knots[i - 1];
    const Knot to = knots[i];
    const double slope = static_cast<double>(to.tone - from.tone) / (to.level - from.level);
    for (int level = from.level; level <= to.level; ++level) {
      // Between knots (4, 32) and (8, 59) the slope is 6.75, so level 5 gets 38.75, rounded to 39.
      // An inner knot is written by both of its segments, with the same tone.
      table.data[level] = cv::saturate_cast<uint8_t>(from.tone + slope * (level - from.level));
    }
  }
  return table;
}

}  // namespace

cv::Mat fixed_tone_table() {
  // The stored list ends at level 169, so the white fill is what gives levels 170 to 255 their
  // value.
  cv::Mat table(1, 256, CV_8UC1, cv::Scalar(255));
  std::ranges::copy(kFixedTones, table.data);
  return table;
}

cv::Mat steep_tone_table() { return table_through(kSteepKnots); }

void load_fixed_tone_table(cv::Mat& dst) { dst = fixed_tone_table(); }
void load_steep_tone_table(cv::Mat& dst) { dst = steep_tone_table(); }
void load_dark_tone_table(cv::Mat& dst) { dst = table_through(kDarkKnots); }

void set_fixed_curves(std::vector<cv::Mat>& curves) {
  curves.resize(3);
  // Each channel gets a buffer of its own, so a later change in place to one curve leaves the
  // other two alone.
  for (cv::Mat& curve : curves) load_fixed_tone_table(curve);
}

}  // namespace qohdr
