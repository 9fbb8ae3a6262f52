// Axes that stay neighbours are merged first. What is left is either a copy of whole runs, or a
// batch of matrix transpositions between the input's innermost axis and the output's.
#include "vexa/parallel/transpose.h"

#include <algorithm>

#include "vexa/utils/check.h"
#include "vexa/utils/half.h"

namespace vexa::ops {
namespace {

using utils::Range;
using utils::ThreadPool;

// Strides count elements.
struct Axis {
  // The defaults describe a neutral axis, one step that moves nowhere, which ForEachBlock and
  // CopyRuns use as filler.
  index_t extent = 1;
  index_t in_stride = 0;
  index_t out_stride = 0;
};

// The axes in the output's order, without those of extent 1.
std::vector<Axis> MergedAxes(const Shape& shape, const Permutation& dst_dims) {
  std::vector<Axis> axes;
  index_t out_stride = ElementCount(shape);
  for (const int source : dst_dims) {
    const index_t extent = shape[source];
    // An axis of extent 1 moves no data, but left in the list it could stand between two axes that
    // would otherwise merge.
    if (extent == 1) continue;
    out_stride /= extent;
    Axis axis = {extent, ElementCount(std::span(shape).subspan(source + 1)), out_stride};
    // The previous output axis also lies directly outside this one in the input, so both act as
    // one. Shape {2, 3, 4} with order {2, 0, 1}: axis 0 has input stride 12 = 3 * 4, so it merges
    // with axis 1 into extent 6, stride 4, and a plain 6 by 4 transposition is left.
    if (!axes.empty() && axes.back().in_stride == extent * axis.in_stride) {
      axis.extent *= axes.back().extent;
      axes.pop_back();
    }
    axes.push_back(axis);
  }
  return axes;
}

// Calls body(input offset, output offset, i, j) in parallel for every index of up to two `outer`
// axes and every i and j of the ranges.
template <typename Body>
void ForEachBlock(ThreadPool* pool, std::vector<Axis> outer, Range range_i, Range range_j,
                  const Body& body) {
  // Pads with neutral axes, and would drop a third one. Rank 4 yields at most four axes and both
  // callers take out two, so no more than two arrive.
  outer.resize(2);
  pool->Compute3D(
      [&](Range batch, Range is, Range js) {
        for (index_t n = batch.start; n < batch.end; ++n) {
          const index_t n0 = n / outer[1].extent;
          const index_t n1 = n % outer[1].extent;
          const index_t in = n0 * outer[0].in_stride + n1 * outer[1].in_stride;
          const index_t out = n0 * outer[0].out_stride + n1 * outer[1].out_stride;
          // The ranges keep their step through tiling, so with a step of 32 the body sees i = 0,
          // 32, 64 and has to cover the indices between by itself.
          for (index_t i = is.start; i < is.end; i += is.step) {
            for (index_t j = js.start; j < js.end; j += js.step) body(in, out, i, j);
          }
        }
      },
      {0, outer[0].extent * outer[1].extent}, range_i, range_j);
}

// The innermost axis stays innermost.
template <typename T>
void CopyRuns(ThreadPool* pool, const T* input, std::vector<Axis> axes, T* output) {
  const index_t run = axes.back().extent;
  axes.pop_back();
  // Stays neutral when everything merged into one axis, as for the unchanged order at rank 4; the
  // whole array is then a single copy.
  Axis rows;
  if (!axes.empty()) {
    rows = axes.back();
    axes.pop_back();
  }
  ForEachBlock(
      pool, axes, {0, rows.extent}, {0, 1}, [&](index_t in, index_t out, index_t row, index_t) {
        std::copy_n(input + in + row * rows.in_stride, run, output + out + row * rows.out_stride);
      });
}

// These two compile to de-interleaving loads and interleaving stores.
template <typename T>
void SplitTriples(const T* __restrict in, index_t count, T* __restrict first, T* __restrict second,
                  T* __restrict third) {
  for (index_t i = 0; i < count; ++i) {
    first[i] = in[3 * i];
    second[i] = in[3 * i + 1];
    third[i] = in[3 * i + 2];
  }
}

template <typename T>
void JoinPairs(const T* __restrict first, const T* __restrict second, index_t count,
               T* __restrict out) {
  for (index_t i = 0; i < count; ++i) {
    out[2 * i] = first[i];
    out[2 * i + 1] = second[i];
  }
}

// `rows` is contiguous in the input and `columns` in the output.
template <typename T>
void TransposeMatrices(ThreadPool* pool, const T* input, const std::vector<Axis>& outer, Axis rows,
                       Axis columns, T* output) {
  constexpr index_t kLargeExtent = 512;
  constexpr index_t kPixelsPerBlock = 1024;
  // Three interleaved channels that go to separate planes, and below it the reverse for two
  // planes, have loops of their own.
  const bool splits_triples = rows.extent == 3 && columns.in_stride == 3;
  const bool joins_pairs = columns.extent == 2 && rows.out_stride == 2;
  const index_t square = std::max(rows.extent, columns.extent) > kLargeExtent ? 64 : 32;
  const index_t block = splits_triples || joins_pairs ? kPixelsPerBlock : square;

  const auto transpose_block = [&](index_t in_offset, index_t out_offset, index_t i0, index_t j0) {
    // `rows` has input stride 1 and `columns` output stride 1, so i0 and j0 are added here without
    // a factor.
    const T* in = input + in_offset + i0 + j0 * columns.in_stride;
    T* out = output + out_offset + i0 * rows.out_stride + j0;
    // Blocks at the edge are cut short: with 100 rows and blocks of 32, the one that starts at 96
    // has 4.
    const index_t height = std::min(block, rows.extent - i0);
    const index_t width = std::min(block, columns.extent - j0);
    if (splits_triples) {
      // The height can be left out: the block of 1024 exceeds the 3 rows, so i0 is 0 and all three
      // are written at once. JoinPairs leaves out the width of 2 for the same reason.
      SplitTriples(in, width, out, out + rows.out_stride, out + 2 * rows.out_stride);
    } else if (joins_pairs) {
      JoinPairs(in, in + columns.in_stride, height, out);
    } else {
      for (index_t i = 0; i < height; ++i) {
        for (index_t j = 0; j < width; ++j) {
          out[i * rows.out_stride + j] = in[i + j * columns.in_stride];
        }
      }
    }
  };
  // Blocks write disjoint parts of the output, so threads need no lock between them.
  ForEachBlock(pool, outer, {0, rows.extent, block}, {0, columns.extent, block}, transpose_block);
}

}  // namespace

template <typename T>
VexaStatus Transpose(ThreadPool* thread_pool, const T* input, const Shape& input_shape,
                     const Permutation& dst_dims, T* output) {
  const size_t rank = input_shape.size();
  VEXA_REQUIRE(rank >= 2 && rank <= 4 && dst_dims.size() == rank,
               "Only support 2D, 3D or 4D transpose");
  const index_t count = ElementCount(TransposeShape(input_shape, dst_dims));
  // The unchanged order is refused at rank 2 and 3, but at rank 4 it passes and ends as a copy.
  VEXA_REQUIRE(rank == 4 || !std::ranges::is_sorted(dst_dims),
               rank == 2 ? "no need transform" : "no need to transform.");
  // MergedAxes can't take these: an extent of 0 would make it divide by zero, and a single element
  // would leave it without axes, so that back() had nothing to return.
  if (count <= 1) {
    std::copy_n(input, count, output);
    return VEXA_SUCCESS;
  }

  std::vector<Axis> axes = MergedAxes(input_shape, dst_dims);
  const Axis columns = axes.back();
  // The innermost axis is the same on both sides, so whole runs can be copied.
  if (columns.in_stride == 1) {
    CopyRuns(thread_pool, input, axes, output);
    return VEXA_SUCCESS;
  }
  axes.pop_back();
  // The search can't fail. With more than one element some axis has input stride 1, merging keeps
  // the inner stride, and `columns` was just found not to be that axis.
  const auto innermost = std::ranges::find(axes, 1, &Axis::in_stride);
  const Axis rows = *innermost;
  axes.erase(innermost);
  TransposeMatrices(thread_pool, input, axes, rows, columns, output);
  return VEXA_SUCCESS;
}

// The template's body is visible only in this source, so a further element type needs its own line
// here or its callers won't link.
template VexaStatus Transpose(ThreadPool*, const float*, const Shape&, const Permutation&, float*);
template VexaStatus Transpose(ThreadPool*, const half*, const Shape&, const Permutation&, half*);
template VexaStatus Transpose(ThreadPool*, const int32_t*, const Shape&, const Permutation&,
                              int32_t*);

}  // namespace vexa::ops
