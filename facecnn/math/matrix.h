// Small row-major matrices. In the products, A is m x k, B is k x n and the result is m x n.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace facecnn {

// Writes the transpose to `destination`, or over `matrix` if that is null.
template <class T, class Destination = T>
void Transpose(T* matrix, int rows, int columns, Destination* destination) {
  if (destination == nullptr) {
    std::vector<T> transposed(static_cast<size_t>(rows) * columns);
    if (transposed.empty()) return;
    Transpose(matrix, rows, columns, transposed.data());
    std::copy(transposed.begin(), transposed.end(), matrix);
    return;
  }
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      destination[column * rows + row] = matrix[row * columns + column];
    }
  }
}

inline constexpr auto& TransposeU32 = Transpose<uint32_t>;
inline constexpr auto& TransposeU16 = Transpose<uint16_t>;
inline constexpr auto& TransposeS8 = Transpose<int8_t, float>;
inline constexpr auto& TransposeMatrixF32 = Transpose<float>;

void MatMulF32(const float* a, int m, int k, const float* b, int n, float* out);
inline constexpr auto& MultiplyMatrixF32 = MatMulF32;
// Also leaves B transposed.
void MatMulTransposeF32(const float* a, int m, int k, float* b, int n, float* out);
// Sums in float and keeps the low 16 bits.
void MatMulS8ToS16(const int8_t* a, int m, int k, const int8_t* b, int n, int16_t* out);
void MatMulS8ToS32(const int8_t* a, int m, int k, const int8_t* b, int n, int32_t* out);
// B is given transposed, as n rows that are `b_stride` elements apart. The sums wrap.
void MatMulS16ToS32(const int16_t* a, int m, int k, const int16_t* b, int b_stride, int n,
                    int32_t* out);

// Gauss-Jordan with full pivoting. False if the matrix is not square or is singular.
bool InvertMatrixF32(float* matrix, int rows, int columns);
bool InvertMatrixCopyF32(const float* source, float* destination, int rows, int columns);

}  // namespace facecnn
