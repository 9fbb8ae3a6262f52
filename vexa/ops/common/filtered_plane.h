#pragma once

#include "vexa/ops/common/index_range.h"
#include "vexa/ops/delegator/conv_2d.h"

namespace vexa::ops {

// Adds one input plane, filtered by one kernel, to an output plane. Each tap visits only the
// outputs for which it misses the padding.
inline void AddFilteredPlane(const delegator::Conv2dComputeRecord& record, const WindowArgs& window,
                             const float* in, const float* weights, float* out) {
  const HeightWidth in_size = record.input.size(), out_size = record.output.size();
  const HeightWidth strides = window.strides;
  for (index_t ky = 0; ky < record.filter.height; ++ky) {
    const index_t top = ky * window.dilations.height - record.corner().height;
    const IndexRange rows = IndicesInside(top, strides.height, out_size.height, in_size.height);
    for (index_t kx = 0; kx < record.filter.width; ++kx) {
      const index_t left = kx * window.dilations.width - record.corner().width;
      const IndexRange cols = IndicesInside(left, strides.width, out_size.width, in_size.width);
      const float weight = *weights++;
      for (index_t y = rows.begin; y < rows.end; ++y) {
        const float* in_row = in + (top + y * strides.height) * in_size.width;
        float* out_row = out + y * out_size.width;
        for (index_t x = cols.begin; x < cols.end; ++x) {
          out_row[x] += in_row[left + x * strides.width] * weight;
        }
      }
    }
  }
}

}  // namespace vexa::ops
