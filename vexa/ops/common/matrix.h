#pragma once

#include "vexa/utils/check.h"
#include "vexa/utils/math.h"

namespace vexa::ops {

enum MatrixMajor : int32_t { RowMajor = 0, ColMajor = 1 };

// A view of a matrix in somebody else's memory.
template <typename T>
struct MatrixMap {
  T* data;
  MatrixMajor major;
  index_t rows, cols;
  index_t stride = major == RowMajor ? cols : rows;

  T& operator()(index_t row, index_t col) const {
    return data[major == RowMajor ? row * stride + col : row + col * stride];
  }

  MatrixMap block(index_t start_row, index_t start_col, index_t block_rows,
                  index_t block_cols) const {
    VEXA_CHECK(start_row >= 0 && start_row + block_rows <= rows);
    VEXA_CHECK(start_col >= 0 && start_col + block_cols <= cols);
    return {&(*this)(start_row, start_col), major, block_rows, block_cols, stride};
  }

  // The same elements, with rows as columns.
  MatrixMap transposed() const {
    return {data, major == RowMajor ? ColMajor : RowMajor, cols, rows, stride};
  }
};

}  // namespace vexa::ops
