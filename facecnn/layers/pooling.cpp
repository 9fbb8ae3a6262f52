#include "facecnn/layers/pooling.h"

#include <cmath>

#include "facecnn/layers/window.h"
#include "facecnn/math/fixed_point.h"
#include "facecnn/math/padding.h"
#include "facecnn/opencl/launch.h"

namespace facecnn {
namespace {

constexpr int16_t kLowestMaximum = -32767;

// Raises a row of outputs to one cell of their windows. The stride of 2 has a loop of its own,
// which the compiler turns into de-interleaving loads.
void RaiseRow(int16_t* __restrict row, int width, const int16_t* __restrict cells, int stride) {
  if (stride == 2) {
    for (int x = 0; x < width; ++x) row[x] = std::max(row[x], cells[2 * x]);
  } else {
    for (int x = 0; x < width; ++x) row[x] = std::max(row[x], cells[stride * x]);
  }
}

// A window along one axis.
struct Extent {
  int begin, end;  // inside the input
  int cells;       // up to the padded edge

  Extent(int start, int length, int size, int pad)
      : begin(std::max(start, 0)),
        end(std::min(start + length, size)),
        cells(std::min(length, size + pad - start)) {}
};

int16_t Average(const int16_t* plane, int width, Extent rows, Extent columns) {
  int32_t sum = 0;
  for (int y = rows.begin; y < rows.end; ++y) {
    for (int x = columns.begin; x < columns.end; ++x) sum += plane[y * width + x];
  }
  const auto share = static_cast<float>(1.0 / std::max(rows.cells * columns.cells, 1));
  return WrapToS16(AddHalfAndTruncate(share * static_cast<float>(sum)));
}

// The zeros around a plane as far as the last window reaches, for the CPU's maximum.
Padding MaxPadding(const PoolingRecord& pooling, const FixedBlobShape& in,
                   const FixedBlobShape& out) {
  const int k = pooling.kernel_size;
  const int pad = pooling.pad_size;
  return {pad, pad, std::max((out.w - 1) * pooling.stride_w + k - pad - in.w, 0),
          std::max((out.h - 1) * pooling.stride_h + k - pad - in.h, 0)};
}

}  // namespace

bool CFixedPoolingLayer::ReadRest(ByteReader&) {
  return HasValidWindow(record_) &&
         (record_.method == PoolingMethod::kMax || record_.method == PoolingMethod::kAverage);
}

bool CFixedPoolingLayer::Reshape(CFixedCNNBlob& blob) const {
  const auto pooled = [this](int size, int stride) {
    const auto travel = static_cast<float>(size + 2 * record_.pad_size - record_.kernel_size);
    return static_cast<int>(std::ceil(travel / static_cast<float>(stride))) + 1;
  };
  const FixedBlobShape& in = blob.input().shape;
  if (!blob.SetOutputShape(
          {in.n, in.c, pooled(in.h, record_.stride_h), pooled(in.w, record_.stride_w)})) {
    return false;
  }
  const Padding padding = MaxPadding(record_, in, blob.output_shape());
  return CheckedCount({int64_t{padding.left} + in.w + padding.right,
                       int64_t{padding.top} + in.h + padding.bottom})
      .has_value();
}

bool CFixedPoolingLayer::ForwardCpu(CFixedCNNBlob& blob) const {
  record_.method == PoolingMethod::kMax ? MaxCpu(blob) : AverageCpu(blob);
  return true;
}

// Works on a copy with zeros as far as the last window reaches, so that no loop tests bounds.
void CFixedPoolingLayer::MaxCpu(CFixedCNNBlob& blob) const {
  const FixedBlobShape& in = blob.input().shape;
  const FixedBlobShape& out = blob.output_shape();
  const int k = record_.kernel_size;
  const Padding padding = MaxPadding(record_, in, out);
  const size_t padded_width = padding.left + in.w + padding.right;

  int16_t* row = blob.cpu_data;
  std::fill_n(row, out.count, kLowestMaximum);
  for (int plane = 0; plane < in.n * in.c; ++plane) {
    const std::vector<int16_t> padded =
        PadPlanesS16(&blob.input().cpu_data()[plane * in.plane()], 1, in.w, in.h, padding, 0);
    for (int y = 0; y < out.h; ++y, row += out.w) {
      for (int ky = 0; ky < k; ++ky) {
        const int16_t* cells = &padded[(y * record_.stride_h + ky) * padded_width];
        for (int kx = 0; kx < k; ++kx) RaiseRow(row, out.w, cells + kx, record_.stride_w);
      }
    }
  }
}

void CFixedPoolingLayer::AverageCpu(CFixedCNNBlob& blob) const {
  const FixedBlobShape& in = blob.input().shape;
  const FixedBlobShape& out = blob.output_shape();
  const int k = record_.kernel_size;
  const int pad = record_.pad_size;
  int16_t* output = blob.cpu_data;
  for (int plane = 0; plane < in.n * in.c; ++plane) {
    const int16_t* input = &blob.input().cpu_data()[plane * in.plane()];
    for (int y = 0; y < out.h; ++y) {
      const Extent rows(y * record_.stride_h - pad, k, in.h, pad);
      for (int x = 0; x < out.w; ++x) {
        *output++ = Average(input, in.w, rows, Extent(x * record_.stride_w - pad, k, in.w, pad));
      }
    }
  }
}

bool CFixedPoolingLayer::ForwardOpenCL(CFixedCNNBlob& blob) const {
  return record_.method == PoolingMethod::kMax ? EnqueueMax(blob) : EnqueueAverage(blob);
}

bool CFixedPoolingLayer::EnqueueMax(CFixedCNNBlob& blob) const {
  const FixedBlobShape& in = blob.input().shape;
  const FixedBlobShape& out = blob.output_shape();
  return Launch(Kernel::kMaxPool, {DivideUp(out.c, 4), out.w, out.h}, out.c, out.w, out.h,
                blob.input().opencl_data(), in.h, in.w, in.c, out.h, out.c, record_.pad_size,
                record_.pad_size, record_.stride_h, record_.stride_w, record_.kernel_size,
                record_.kernel_size, blob.opencl_data);
}

bool CFixedPoolingLayer::EnqueueAverage(CFixedCNNBlob& blob) const {
  const FixedBlobShape& in = blob.input().shape;
  const FixedBlobShape& out = blob.output_shape();
  return Launch(Kernel::kAveragePool, {out.count}, out.count, blob.input().opencl_data(), in.n,
                in.c, in.h, in.w, out.h, out.w, record_.kernel_size, record_.kernel_size,
                record_.stride_h, record_.stride_w, record_.pad_size, record_.pad_size,
                blob.opencl_data);
}

}  // namespace facecnn
