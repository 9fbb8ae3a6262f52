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

// The packed matrices of one operand: `count` of them, `size` floats apart (0 when one serves all).
struct PackedOperand {
  const float* data;
  index_t size;

  const float* entry(index_t index) const { return data + index * size; }
};

// Packs the lines of `count` entries, one run of the pool for all of them.
// `lines(entry)` is a matrix with the depth along its rows.
template <typename Lines>
void Pack(utils::ThreadPool* pool, index_t count, const Lines& lines, float* packed) {
  const MatrixMap<const float> first = lines(0);
  const index_t size = PackedSize(first.rows, first.cols);
  pool->ParallelFor(count, RoundUpDiv(first.rows, kPanelLines), [&](index_t entry, index_t panel) {
    const MatrixMap<const float> matrix = lines(entry);
    const index_t line = panel * kPanelLines;
    PackPanel(matrix.block(line, 0, std::min(kPanelLines, matrix.rows - line), matrix.cols),
              packed + entry * size + line * matrix.cols);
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

// Tiles of a loop over outer x inner items, whole rows where there are enough: the products of
// small matrices leave too few and too uneven tiles for stealing to balance at two a thread.
std::array<index_t, 2> FineTiles(const utils::ThreadPool& pool, index_t outer, index_t inner) {
  constexpr index_t kTilesPerThread = 4;
  const index_t tiles = kTilesPerThread * pool.thread_count();
  if (outer >= tiles) return {RoundUpDiv(outer, tiles), inner};
  return {1, RoundUpDiv(inner, RoundUpDiv(tiles, outer))};
}

// Multiplies `count` pairs of packed matrices into `output(entry)`, one run of the pool for all of
// them.
template <typename Output>
void MultiplyPacked(utils::ThreadPool* pool, index_t count, PackedOperand lhs, PackedOperand rhs,
                    index_t depth, const Output& output) {
  constexpr index_t kStripCols = kPanelsPerStrip * kPanelLines;
  const MatrixMap<float> first = output(0);
  const index_t strips = RoundUpDiv(first.cols, kStripCols);
  const auto multiply = [&](index_t entry_strip, index_t row_block) {
    const index_t entry = entry_strip / strips, strip = entry_strip % strips;
    const MatrixMap<float> product = output(entry);
    const index_t row = row_block * kPanelLines;
    const index_t rows = std::min(kPanelLines, product.rows - row);
    const index_t strip_end = std::min((strip + 1) * kStripCols, product.cols);
    Tile tile;
    for (index_t col = strip * kStripCols; col < strip_end; col += kPanelLines) {
      for (index_t line = 0; line < rows; line += kRowsPerPass) {
        MultiplyPanels(lhs.entry(entry) + row * depth + line, rhs.entry(entry) + col * depth, depth,
                       &tile[line * kPanelLines]);
      }
      Unpack(tile, product.block(row, col, rows, std::min(kPanelLines, strip_end - col)));
    }
  };
  const index_t row_blocks = RoundUpDiv(first.rows, kPanelLines);
  pool->Compute2D(
      [&](utils::Range entry_strips, utils::Range blocks) {
        for (index_t i = entry_strips.start; i < entry_strips.end; ++i) {
          for (index_t j = blocks.start; j < blocks.end; ++j) multiply(i, j);
        }
      },
      {0, count * strips}, {0, row_blocks}, FineTiles(*pool, count * strips, row_blocks));
}

}  // namespace

// The products of a batch go to the pool a group at a time, so that each run has enough work; a
// group's packed copies stay within kGroupFloats.
void Gemm::Multiply(OpContext* context, const float* lhs, const float* rhs, const GemmShape& shape,
                    float* output) const {
  constexpr index_t kGroupFloats = index_t{1} << 20;
  utils::ThreadPool* pool = context->thread_pool();
  const index_t lhs_size = PackedSize(shape.rows, shape.depth);
  const index_t rhs_size = PackedSize(shape.cols, shape.depth);
  const bool pack_lhs = cached_side_ != Side::kLhs, pack_rhs = cached_side_ != Side::kRhs;
  if (cached_side_ != Side::kNone) {
    VEXA_REQUIRE(std::ssize(pack_cache_) == (pack_lhs ? rhs_size : lhs_size));
  }
  const bool lhs_per_entry = pack_lhs && shape.lhs_batched;
  const bool rhs_per_entry = pack_rhs && shape.rhs_batched;
  const index_t entry_floats = lhs_per_entry * lhs_size + rhs_per_entry * rhs_size;
  const index_t group =
      std::clamp(kGroupFloats / std::max<index_t>(entry_floats, 1), index_t{1}, shape.batch);

  const auto scratch = [&](bool packs, bool per_entry, index_t size) -> float* {
    return packs ? context->Scratch<float>((per_entry ? group : 1) * size).data() : nullptr;
  };
  float* packed_lhs = scratch(pack_lhs, lhs_per_entry, lhs_size);
  float* packed_rhs = scratch(pack_rhs, rhs_per_entry, rhs_size);
  const PackedOperand lhs_panels = {pack_lhs ? packed_lhs : pack_cache_.data(),
                                    lhs_per_entry ? lhs_size : 0};
  const PackedOperand rhs_panels = {pack_rhs ? packed_rhs : pack_cache_.data(),
                                    rhs_per_entry ? rhs_size : 0};
  for (index_t first = 0; first < shape.batch; first += group) {
    const index_t count = std::min(group, shape.batch - first);
    if (pack_lhs && (first == 0 || shape.lhs_batched)) {
      Pack(
          pool, lhs_per_entry ? count : 1,
          [&](index_t entry) { return shape.Lhs(lhs, first + entry); }, packed_lhs);
    }
    if (pack_rhs && (first == 0 || shape.rhs_batched)) {
      Pack(
          pool, rhs_per_entry ? count : 1,
          [&](index_t entry) { return shape.Rhs(rhs, first + entry).transposed(); }, packed_rhs);
    }
    MultiplyPacked(pool, count, lhs_panels, rhs_panels, shape.depth,
                   [&](index_t entry) { return shape.Output(output, first + entry); });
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
  Pack(
      context->thread_pool(), 1, [&](index_t) { return lines; }, pack_cache_.data());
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
