/*
 * Most products share one triple loop and differ in the type of the sum and in how it is narrowed;
 * the 16-bit product has its own loop because it wraps and takes B transposed. Inversion works in
 * place: for each diagonal position it picks a pivot, swaps it there and eliminates, and at the
 * end it undoes the swaps.
 */
#include "facecnn/math/matrix.h"

#include <cmath>
#include <utility>

#include "facecnn/math/fixed_point.h"

namespace facecnn {
namespace {

// `out` must not overlap `a` or `b`, since results are stored while both are still being read.
template <class Sum, class In, class Out, class Narrow>
void Multiply(const In* a, int m, int k, const In* b, int n, Out* out, Narrow narrow) {
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < n; ++j) {
      Sum sum = 0;
      for (int t = 0; t < k; ++t) sum += a[i * k + t] * b[t * n + j];
      out[i * n + j] = narrow(sum);
    }
  }
}

struct Position {
  int row, column;
};

struct SquareMatrix {
  float* values;
  int n;

  float& at(int row, int column) { return values[row * n + column]; }
  void SwapRows(int a, int b) {
    for (int i = 0; i < n; ++i) std::swap(at(a, i), at(b, i));
  }
  void SwapColumns(int a, int b) {
    for (int i = 0; i < n; ++i) std::swap(at(i, a), at(i, b));
  }
};

// The first element of largest magnitude from row and column k on.
Position FindPivot(SquareMatrix a, int k) {
  Position pivot{k, k};
  for (int row = k; row < a.n; ++row) {
    for (int column = k; column < a.n; ++column) {
      if (std::abs(a.at(row, column)) > std::abs(a.at(pivot.row, pivot.column))) {
        pivot = {row, column};
      }
    }
  }
  return pivot;
}

// One in-place Gauss-Jordan step: column k of the matrix gives way to a column of the growing
// inverse, so no second matrix is needed. For rows (2, 1) and (1, 1), step 0 leaves (0.5, 0.5) and
// (-0.5, 0.5), and step 1 leaves the inverse, (1, -1) and (-1, 2).
void Eliminate(SquareMatrix a, int k) {
  const float reciprocal = a.at(k, k) = 1 / a.at(k, k);
  for (int j = 0; j < a.n; ++j) {
    if (j != k) a.at(k, j) *= reciprocal;
  }
  for (int i = 0; i < a.n; ++i) {
    if (i == k) continue;
    for (int j = 0; j < a.n; ++j) {
      if (j != k) a.at(i, j) -= a.at(i, k) * a.at(k, j);
    }
    // Comes last for the row, because the loop above needs the old value of this element.
    a.at(i, k) *= -reciprocal;
  }
}

}  // namespace

void MatMulF32(const float* a, int m, int k, const float* b, int n, float* out) {
  Multiply<float>(a, m, k, b, n, out, [](float sum) { return sum; });
}

void MatMulTransposeF32(const float* a, int m, int k, float* b, int n, float* out) {
  MatMulF32(a, m, k, b, n, out);
  // Only after the product, which reads B untransposed.
  TransposeMatrixF32(b, k, n, nullptr);
}

void MatMulS8ToS16(const int8_t* a, int m, int k, const int8_t* b, int n, int16_t* out) {
  // A sum of 40000 comes out as -25536.
  Multiply<float>(a, m, k, b, n, out, [](float sum) { return WrapToS16(Truncate(sum)); });
}

void MatMulS8ToS32(const int8_t* a, int m, int k, const int8_t* b, int n, int32_t* out) {
  Multiply<int64_t>(a, m, k, b, n, out, WrapToS32);
}

void MatMulS16ToS32(const int16_t* a, int m, int k, const int16_t* b, int b_stride, int n,
                    int32_t* out) {
  for (int i = 0; i < m; ++i, a += k) {
    for (int j = 0; j < n; ++j) {
      const int16_t* row = b + static_cast<size_t>(j) * b_stride;
      int32_t sum = 0;
      for (int t = 0; t < k; ++t) sum = MulAdd(a[t], row[t], sum);
      *out++ = sum;
    }
  }
}

bool InvertMatrixF32(float* matrix, int rows, int columns) {
  constexpr double kSmallestPivot = 1e-40;
  if (rows != columns) return false;
  SquareMatrix a{matrix, rows};
  std::vector<Position> pivots(rows);
  for (int k = 0; k < rows; ++k) {
    const Position pivot = pivots[k] = FindPivot(a, k);
    // On failure the matrix may already be partly overwritten.
    if (std::abs(a.at(pivot.row, pivot.column)) < kSmallestPivot) return false;
    a.SwapRows(k, pivot.row);
    a.SwapColumns(k, pivot.column);
    Eliminate(a, k);
  }
  // A column swap of the matrix is a row swap of its inverse, and the other way round.
  for (int k = rows - 1; k >= 0; --k) {
    // The last swap must be undone first, since swaps that share a row or column do not commute.
    a.SwapRows(k, pivots[k].column);
    a.SwapColumns(k, pivots[k].row);
  }
  return true;
}

bool InvertMatrixCopyF32(const float* source, float* destination, int rows, int columns) {
  if (rows != columns) return false;
  std::copy_n(source, rows * columns, destination);
  return InvertMatrixF32(destination, rows, columns);
}

}  // namespace facecnn
