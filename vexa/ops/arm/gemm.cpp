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

// Packs the panels of `lines` from `first_line` up to `end_line`, both multiples of eight or the
// end. `lines` has the depth along its rows; `packed` points at its first panel.
void PackLines(MatrixMap<const float> lines, index_t first_line, index_t end_line, float* packed) {
  for (index_t line = first_line; line < end_line; line += kPanelLines) {
    PackPanel(lines.block(line, 0, std::min(kPanelLines, lines.rows - line), lines.cols),
              packed + line * lines.cols);
  }
}

// Packs the lines of `count` entries, one run of the pool for all of them.
// `lines(entry)` is a matrix with the depth along its rows.
template <typename Lines>
void Pack(utils::ThreadPool* pool, index_t count, const Lines& lines, float* packed) {
  const MatrixMap<const float> first = lines(0);
  const index_t size = PackedSize(first.rows, first.cols);
  pool->ParallelFor(count, RoundUpDiv(first.rows, kPanelLines), [&](index_t entry, index_t panel) {
    const index_t line = panel * kPanelLines;
    PackLines(lines(entry), line, line + kPanelLines, packed + entry * size);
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

// The columns of the product, and of the right operand, that one task takes through all its rows;
// the right panels stay in the cache meanwhile.
constexpr index_t kStripCols = kPanelsPerStrip * kPanelLines;

index_t StripCount(index_t cols) { return RoundUpDiv(cols, kStripCols); }

// Multiplies `count` pairs of packed matrices into `output(entry)`, one run of the pool for all of
// them. When `pack_strip` is given, every task packs the right panels of its strips itself first,
// which the tiling allows only when each task has all rows of its strips. `end` may be null.
template <typename Output, typename PackStrip>
void MultiplyPacked(utils::ThreadPool* pool, index_t count, PackedOperand lhs, PackedOperand rhs,
                    index_t depth, const Output& output, const PackStrip* pack_strip,
                    const Gemm::RowEpilogue* end) {
  const MatrixMap<float> first = output(0);
  VEXA_REQUIRE(end == nullptr || first.major == RowMajor);
  const index_t strips = StripCount(first.cols);
  const auto multiply = [&](index_t entry_strip, index_t row_block) {
    const index_t entry = entry_strip / strips, strip = entry_strip % strips;
    const MatrixMap<float> product = output(entry);
    const index_t row = row_block * kPanelLines;
    const index_t rows = std::min(kPanelLines, product.rows - row);
    const index_t strip_start = strip * kStripCols;
    const index_t strip_end = std::min(strip_start + kStripCols, product.cols);
    Tile tile;
    for (index_t col = strip_start; col < strip_end; col += kPanelLines) {
      for (index_t line = 0; line < rows; line += kRowsPerPass) {
        MultiplyPanels(lhs.entry(entry) + row * depth + line, rhs.entry(entry) + col * depth, depth,
                       &tile[line * kPanelLines]);
      }
      Unpack(tile, product.block(row, col, rows, std::min(kPanelLines, strip_end - col)));
    }
    if (end == nullptr) return;
    for (index_t line = row; line < row + rows; ++line) {
      (*end)(entry, line, &product(line, strip_start), strip_end - strip_start);
    }
  };
  const index_t row_blocks = RoundUpDiv(first.rows, kPanelLines);
  const std::array<index_t, 2> tiles = FineTiles(*pool, count * strips, row_blocks);
  VEXA_CHECK(pack_strip == nullptr || tiles[1] == row_blocks);
  pool->Compute2D(
      [&](utils::Range entry_strips, utils::Range blocks) {
        for (index_t i = entry_strips.start; i < entry_strips.end; ++i) {
          if (pack_strip != nullptr) (*pack_strip)(i / strips, i % strips);
          for (index_t j = blocks.start; j < blocks.end; ++j) multiply(i, j);
        }
      },
      {0, count * strips}, {0, row_blocks}, tiles);
}

}  // namespace

// The products of a batch go to the pool a group at a time, so that each run has enough work; a
// group's packed copies stay within kGroupFloats.
//
// Each run of the pool is a point where a busy device can hold every thread up, so the right
// operand is packed in the run of the products where it can: by the caller when it is small, by the
// tasks themselves when each has whole strips, and in a run of its own only otherwise.
void Gemm::Multiply(OpContext* context, const float* lhs, const float* rhs, const GemmShape& shape,
                    float* output, const RowEpilogue* end) const {
  constexpr index_t kGroupFloats = index_t{1} << 20;
  constexpr index_t kCallerPackFloats = index_t{1} << 15;
  utils::ThreadPool* pool = context->thread_pool();
  const index_t lhs_size = PackedSize(shape.rows, shape.depth);
  const index_t rhs_size = PackedSize(shape.cols, shape.depth);
  const bool pack_lhs = cached_side_ != Side::kLhs, pack_rhs = cached_side_ != Side::kRhs;
  // A cached side holds a matrix for every product if it is batched, else the one for all.
  const bool cache_batched = pack_lhs ? shape.rhs_batched : shape.lhs_batched;
  const index_t cached_size = pack_lhs ? rhs_size : lhs_size;
  if (cached_side_ != Side::kNone) {
    VEXA_REQUIRE(std::ssize(pack_cache_) == (cache_batched ? shape.batch : 1) * cached_size);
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
  // The packed matrices of one side for the group that begins at `first`.
  const auto panels = [&](bool packs, float* packed, bool per_entry, index_t size,
                          index_t first) -> PackedOperand {
    if (packs) return {packed, per_entry ? size : 0};
    return {pack_cache_.data() + (cache_batched ? first * size : 0), cache_batched ? size : 0};
  };
  for (index_t first = 0; first < shape.batch; first += group) {
    const index_t count = std::min(group, shape.batch - first);
    if (pack_lhs && (first == 0 || shape.lhs_batched)) {
      Pack(
          pool, lhs_per_entry ? count : 1,
          [&](index_t entry) { return shape.Lhs(lhs, first + entry); }, packed_lhs);
    }
    const index_t rhs_entries = rhs_per_entry ? count : 1;
    const auto rhs_lines = [&](index_t entry) {
      return shape.Rhs(rhs, first + entry).transposed();
    };
    const auto pack_strip = [&](index_t entry, index_t strip) {
      const index_t line = strip * kStripCols;
      PackLines(rhs_lines(entry), line, std::min(line + kStripCols, shape.cols),
                packed_rhs + entry * rhs_size);
    };
    bool rhs_in_tasks = false;
    if (pack_rhs && (first == 0 || shape.rhs_batched)) {
      const index_t strips = count * StripCount(shape.cols);
      if (rhs_entries * rhs_size <= kCallerPackFloats) {
        for (index_t entry = 0; entry < rhs_entries; ++entry) {
          PackLines(rhs_lines(entry), 0, shape.cols, packed_rhs + entry * rhs_size);
        }
      } else if (rhs_entries == count &&
                 FineTiles(*pool, strips, RoundUpDiv(shape.rows, kPanelLines))[1] ==
                     RoundUpDiv(shape.rows, kPanelLines)) {
        rhs_in_tasks = true;
      } else {
        Pack(pool, rhs_entries, rhs_lines, packed_rhs);
      }
    }
    MultiplyPacked(
        pool, count, panels(pack_lhs, packed_lhs, lhs_per_entry, lhs_size, first),
        panels(pack_rhs, packed_rhs, rhs_per_entry, rhs_size, first), shape.depth,
        [&](index_t entry) { return shape.Output(output, first + entry); },
        rhs_in_tasks ? &pack_strip : nullptr, end);
  }
}

void Gemm::MultiplyWeight(OpContext* context, const float* lhs, const float* rhs,
                          const GemmShape& shape, float* output, const RowEpilogue* end) {
  if (cached_side_ == Side::kNone) {
    const index_t entries = shape.lhs_batched ? shape.batch : 1;
    pack_cache_.resize(entries * PackedSize(shape.rows, shape.depth));
    Pack(
        context->thread_pool(), entries, [&](index_t entry) { return shape.Lhs(lhs, entry); },
        pack_cache_.data());
    cached_side_ = Side::kLhs;
  }
  VEXA_REQUIRE(cached_side_ == Side::kLhs);
  Multiply(context, lhs, rhs, shape, output, end);
}

void Gemm::ForgetWeight() {
  cached_side_ = Side::kNone;
  pack_cache_ = {};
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
