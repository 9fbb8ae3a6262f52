#include "vexa/ops/arm/gemm.h"

#include <algorithm>
#include <array>

#include "vexa/ops/arm/vectors.h"
#include "vexa/port/env.h"

namespace vexa::ops::arm {
namespace {

using delegator::GemmShape;

// A panel holds eight lines, which are rows of the left operand or columns of the right one: for
// each depth step their eight values, with zeros for the lines that do not exist.
constexpr index_t kPanelLines = 8;

// The right panels that one task takes through all its rows; they stay in the cache meanwhile.
constexpr index_t kPanelsPerStrip = 8;

// The rows of a tile whose sums the vector registers hold at once.
#ifdef __aarch64__
constexpr int kRowsPerPass = 8;
#else
constexpr int kRowsPerPass = 4;
#endif

using Tile = std::array<float, kPanelLines * kPanelLines>;  // row-major

index_t PackedSize(index_t lines, index_t depth) {
  return ElementCount(std::array{RoundUp(lines, kPanelLines), depth});
}

// Copies a 4x4 block so that its rows become columns.
void Transpose4x4(const float* from, index_t from_stride, float* to, index_t to_stride) {
  const float32x4x2_t even = vzipq_f32(vld1q_f32(from), vld1q_f32(from + 2 * from_stride));
  const float32x4x2_t odd =
      vzipq_f32(vld1q_f32(from + from_stride), vld1q_f32(from + 3 * from_stride));
  VEXA_UNROLL
  for (int half = 0; half < 2; ++half) {
    const float32x4x2_t columns = vzipq_f32(even.val[half], odd.val[half]);
    vst1q_f32(to + 2 * half * to_stride, columns.val[0]);
    vst1q_f32(to + (2 * half + 1) * to_stride, columns.val[1]);
  }
}

void CopyEight(const float* from, float* to) {
  vst1q_f32(to, vld1q_f32(from));
  vst1q_f32(to + kLanes, vld1q_f32(from + kLanes));
}

// `lines` has at most eight rows, and the depth along them.
void PackPanel(MatrixMap<const float> lines, float* panel) {
  const index_t depth = lines.cols;
  index_t d = 0;
  if (lines.rows == kPanelLines && lines.major == ColMajor) {
    for (; d < depth; ++d) CopyEight(lines.data + d * lines.stride, panel + d * kPanelLines);
  } else if (lines.rows == kPanelLines) {
    for (; d + kLanes <= depth; d += kLanes) {
      float* steps = panel + d * kPanelLines;
      Transpose4x4(&lines(0, d), lines.stride, steps, kPanelLines);
      Transpose4x4(&lines(kLanes, d), lines.stride, steps + kLanes, kPanelLines);
    }
  }
  for (; d < depth; ++d) {
    for (index_t line = 0; line < kPanelLines; ++line) {
      panel[d * kPanelLines + line] = line < lines.rows ? lines(line, d) : 0;
    }
  }
}

void Pack(utils::ThreadPool* pool, MatrixMap<const float> lines, float* packed) {
  pool->ParallelFor(RoundUpDiv(lines.rows, kPanelLines), [&](index_t panel) {
    const index_t first = panel * kPanelLines;
    PackPanel(lines.block(first, 0, std::min(kPanelLines, lines.rows - first), lines.cols),
              packed + first * lines.cols);
  });
}

// Sums `kRowsPerPass` rows of a tile. `lhs` points at the first of them in its panel.
void MultiplyPanels(const float* lhs, const float* rhs, index_t depth, float* rows) {
  float32x4_t sums[kRowsPerPass][2] = {};
  for (index_t step = 0; step < depth * kPanelLines; step += kPanelLines) {
    const float32x4_t low = vld1q_f32(rhs + step), high = vld1q_f32(rhs + step + kLanes);
    VEXA_UNROLL
    for (int row = 0; row < kRowsPerPass; ++row) {
      const float32x4_t factor = vdupq_n_f32(lhs[step + row]);
      sums[row][0] = MultiplyAdd(sums[row][0], low, factor);
      sums[row][1] = MultiplyAdd(sums[row][1], high, factor);
    }
  }
  VEXA_UNROLL
  for (int row = 0; row < kRowsPerPass; ++row) {
    vst1q_f32(rows + row * kPanelLines, sums[row][0]);
    vst1q_f32(rows + row * kPanelLines + kLanes, sums[row][1]);
  }
}

void Unpack(const Tile& tile, MatrixMap<float> block) {
  if (block.major == RowMajor && block.cols == kPanelLines) {
    for (index_t row = 0; row < block.rows; ++row) {
      CopyEight(&tile[row * kPanelLines], block.data + row * block.stride);
    }
    return;
  }
  for (index_t row = 0; row < block.rows; ++row) {
    for (index_t col = 0; col < block.cols; ++col) block(row, col) = tile[row * kPanelLines + col];
  }
}

void MultiplyPacked(utils::ThreadPool* pool, const float* lhs, const float* rhs, index_t depth,
                    MatrixMap<float> output) {
  constexpr index_t kStripCols = kPanelsPerStrip * kPanelLines;
  const auto multiply = [&](index_t strip, index_t row_block) {
    const index_t row = row_block * kPanelLines;
    const index_t rows = std::min(kPanelLines, output.rows - row);
    const index_t strip_end = std::min((strip + 1) * kStripCols, output.cols);
    Tile tile;
    for (index_t col = strip * kStripCols; col < strip_end; col += kPanelLines) {
      for (index_t line = 0; line < rows; line += kRowsPerPass) {
        MultiplyPanels(lhs + row * depth + line, rhs + col * depth, depth,
                       &tile[line * kPanelLines]);
      }
      Unpack(tile, output.block(row, col, rows, std::min(kPanelLines, strip_end - col)));
    }
  };
  pool->ParallelFor(RoundUpDiv(output.cols, kStripCols), RoundUpDiv(output.rows, kPanelLines),
                    multiply);
}

}  // namespace

void Gemm::Multiply(OpContext* context, const float* lhs, const float* rhs, const GemmShape& shape,
                    float* output) const {
  utils::ThreadPool* pool = context->thread_pool();
  const auto scratch = [&](Side side, index_t lines) -> float* {
    if (side != cached_side_) return context->Scratch<float>(PackedSize(lines, shape.depth)).data();
    VEXA_REQUIRE(std::ssize(pack_cache_) == PackedSize(lines, shape.depth));
    return nullptr;
  };
  float* packed_lhs = scratch(Side::kLhs, shape.rows);
  float* packed_rhs = scratch(Side::kRhs, shape.cols);
  for (index_t entry = 0; entry < shape.batch; ++entry) {
    if (packed_lhs != nullptr && (entry == 0 || shape.lhs_batched)) {
      Pack(pool, shape.Lhs(lhs, entry), packed_lhs);
    }
    if (packed_rhs != nullptr && (entry == 0 || shape.rhs_batched)) {
      Pack(pool, shape.Rhs(rhs, entry).transposed(), packed_rhs);
    }
    MultiplyPacked(pool, packed_lhs != nullptr ? packed_lhs : pack_cache_.data(),
                   packed_rhs != nullptr ? packed_rhs : pack_cache_.data(), shape.depth,
                   shape.Output(output, entry));
  }
}

void Gemm::DoCompute(OpContext* context, const Tensor& lhs, const Tensor& rhs,
                     const GemmShape& shape, float* output) {
  if (should_cache_pack_ && cached_side_ == Side::kNone) {
    if (lhs.is_weight() && (shape.batch == 1 || !shape.lhs_batched)) {
      CacheWeight(context, Side::kLhs, lhs, shape.Lhs(lhs.data<float>(), 0));
    } else if (rhs.is_weight() && (shape.batch == 1 || !shape.rhs_batched)) {
      CacheWeight(context, Side::kRhs, rhs, shape.Rhs(rhs.data<float>(), 0).transposed());
    }
  }
  Multiply(context, lhs.data<float>(), rhs.data<float>(), shape, output);
}

void Gemm::CacheWeight(OpContext* context, Side side, const Tensor& weight,
                       MatrixMap<const float> lines) {
  pack_cache_.resize(PackedSize(lines.rows, lines.cols));
  Pack(context->thread_pool(), lines, pack_cache_.data());
  cached_side_ = side;
  if (weight.runtime()->GetRuntimeType() == RT_CPU) {
    // Pages that stay only cost memory.
    static_cast<void>(Env::Default()->AdviseFree(weight.buffer()->data(), weight.raw_size()));
  }
}

void RegisterGemmDelegator(OpDelegatorRegistry* registry) {
  registry->Register<Gemm, delegator::GemmParam>({Gemm::kName});
}

}  // namespace vexa::ops::arm
