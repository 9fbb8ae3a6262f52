// Winograd's minimal filtering for three taps. In one dimension, `kOut` outputs of a convolution
// are Output(Filter(g) * Input(d)), with one product for each of the `kIn` inputs.
#pragma once

#include <array>
#include <cstddef>

namespace vexa::ops::arm {

template <size_t kSize>
using Line = std::array<float, kSize>;

// F(2, 3)
struct SmallWinograd {
  static constexpr int kIn = 4;
  static constexpr int kOut = 2;

  static Line<kIn> Filter(const Line<3>& g) {
    return {g[0], (g[0] + g[2] + g[1]) * 0.5f, (g[0] + g[2] - g[1]) * 0.5f, g[2]};
  }
  static Line<kIn> Input(const Line<kIn>& d) {
    return {d[0] - d[2], d[1] + d[2], d[2] - d[1], d[1] - d[3]};
  }
  static Line<kOut> Output(const Line<kIn>& m) { return {m[0] + m[1] + m[2], m[1] - m[2] - m[3]}; }
};

// F(6, 3), from the points 0, 1, -1, 2, -2, 1/2, -1/2 and infinity. The two rows of each pair of
// points are the sum and the difference of an even and an odd part.
struct LargeWinograd {
  static constexpr int kIn = 8;
  static constexpr int kOut = 6;

  static Line<kIn> Filter(const Line<3>& g) {
    constexpr float kG[kIn][3] = {{1, 0, 0},
                                  {-2.0f / 9, -2.0f / 9, -2.0f / 9},
                                  {-2.0f / 9, 2.0f / 9, -2.0f / 9},
                                  {1.0f / 90, 1.0f / 45, 2.0f / 45},
                                  {1.0f / 90, -1.0f / 45, 2.0f / 45},
                                  {1.0f / 45, 1.0f / 90, 1.0f / 180},
                                  {1.0f / 45, -1.0f / 90, 1.0f / 180},
                                  {0, 0, 1}};
    Line<kIn> u;
    for (int i = 0; i < kIn; ++i) u[i] = kG[i][0] * g[0] + kG[i][1] * g[1] + kG[i][2] * g[2];
    return u;
  }

  // The parts cancel heavily, so they are formed in double precision.
  static Line<kIn> Input(const Line<kIn>& line) {
    std::array<double, kIn> d;
    for (int i = 0; i < kIn; ++i) d[i] = line[i];
    const float first = d[0] - d[6] + (d[4] - d[2]) * 5.25;
    const float last = d[7] - d[1] + (d[3] - d[5]) * 5.25;
    const float even1 = d[2] + d[6] - d[4] * 4.25;
    const float odd1 = d[1] + d[5] - d[3] * 4.25;
    const float even2 = d[6] + d[2] * 0.25 - d[4] * 1.25;
    const float odd2 = d[1] * 0.5 - d[3] * 2.5 + d[5] * 2;
    const float even3 = d[6] + (d[2] - d[4] * 1.25) * 4;
    const float odd3 = d[1] * 2 - d[3] * 2.5 + d[5] * 0.5;
    return {first,        even1 + odd1, even1 - odd1, even2 + odd2,
            even2 - odd2, even3 + odd3, even3 - odd3, last};
  }

  static Line<kOut> Output(const Line<kIn>& m) {
    const float even1 = m[1] + m[2], odd1 = m[1] - m[2];
    const float even2 = m[3] + m[4], odd2 = m[3] - m[4];
    const float even3 = m[5] + m[6], odd3 = m[5] - m[6];
    return {m[0] + even1 + even2 + even3 * 32, odd1 + odd2 * 2 + odd3 * 16,
            even1 + even2 * 4 + even3 * 8,     odd1 + odd2 * 8 + odd3 * 4,
            even1 + even2 * 16 + even3 * 2,    odd1 + odd2 * 32 + odd3 + m[7]};
  }
};

// A square of values inside a larger array.
template <typename T>
struct Square {
  T* corner;
  ptrdiff_t row_stride, col_stride;

  T& operator()(int row, int col) const { return corner[row * row_stride + col * col_stride]; }
};

// Applies one of the transforms along the rows of a square of `kFrom` values, then along its
// columns.
template <int kFrom, auto kTransform>
void TransformSquare(Square<const float> from, Square<float> to) {
  using Result = decltype(kTransform(Line<kFrom>()));
  constexpr int kTo = std::tuple_size_v<Result>;
  std::array<Line<kFrom>, kTo> columns;
  for (int row = 0; row < kFrom; ++row) {
    Line<kFrom> line;
    for (int col = 0; col < kFrom; ++col) line[col] = from(row, col);
    const Result result = kTransform(line);
    for (int col = 0; col < kTo; ++col) columns[col][row] = result[col];
  }
  for (int col = 0; col < kTo; ++col) {
    const Result result = kTransform(columns[col]);
    for (int row = 0; row < kTo; ++row) to(row, col) = result[row];
  }
}

}  // namespace vexa::ops::arm
