#include "depurple/processor.h"

#include <algorithm>

#include "depurple/chroma.h"
#include "depurple/log.h"

namespace qoa_deblur {
namespace {

cv::Range patches_of(const PatchGrid& grid, int batch) {
  const int first = batch * PatchConfig::batch;
  return {first, std::min(first + PatchConfig::batch, grid.patch_count())};
}

// Where patch k lies in the input or output of its batch.
cv::Mat slot_of(std::vector<float>& batch, int k) {
  return cv::Mat(PatchConfig::patchHeight, PatchConfig::patchWidth, CV_32FC2,
                 &batch[k % PatchConfig::batch * BatchBuffer::kPatchFloats]);
}

// The log lines keep the labels that their readers know, though a few name other values: "uv.w"
// is the chroma's pitch in pairs and "uv.stride" its width, "horzontalOverlap" and
// "verticalOverlap" what the patches have to spare, "rowsPatchNum" the patches in a row, and
// "stepWidth" and "stepHeight" the overlaps.
void log_input(const Frame& src) {
  const int pitch_cols = static_cast<int>(src.uv.step / 2);
  log_line(kError, "QOAIDepurpleHDR ==> input info:uv.w=%d,uv.stride=%d,uv.h=%d", pitch_cols,
           src.uv.cols, src.uv.rows);
  log_line(kDebug,
           "QOAIDepurpleHDR ==> input info,srcY=%p,srcUV=%p,processH=%d,processW=%d,"
           "ori_process_w=%d",
           src.y.data, src.uv.data, src.uv.rows, src.uv.cols, pitch_cols);
}

void log_grid(const PatchGrid& grid) {
  log_line(kError, "QOAIDepurpleHDR ==> overlap info: horzontalOverlap=%d,verticalOverlap=%d",
           grid.columns.spare, grid.rows.spare);
  log_line(kDebug,
           "QOAIDepurpleHDR ==> process info,blockHeightNum=%d,blockWidthNum=%d,rowsPatchNum=%d,"
           "totalBatch=%d,strideW=%d,strideH=%d",
           grid.rows.count, grid.columns.count, grid.columns.count, grid.batch_count(),
           grid.columns.stride, grid.rows.stride);
}

}  // namespace

// Nothing is written until all has been read and every batch has run. So the frames may be the
// same, and a failure leaves no frame half done.
bool QOAIDepurpleHDR::process(const Frame& src, const Frame& dst) {
  Stopwatch total, stage;
  log_input(src);
  if (src.uv.empty()) return true;
  const PatchGrid grid(src.uv.size());
  const int batches = grid.batch_count();
  log_grid(grid);
  const double grid_ms = stage.lap_ms();

  const cv::Mat float_uv = prepareBuffers(grid, src.uv.size());
  const double buffers_ms = stage.lap_ms();

  for (int i = 0; i < batches; ++i) batchPreProcess(grid, i, src.uv, float_uv);
  const double pre_ms = stage.lap_ms();

  if (!runBatches(batches)) return false;
  const double run_ms = stage.lap_ms();

  for (int i = 0; i < batches; ++i) batchPostProcess(grid, i, src, dst, float_uv);
  log_line(kDebug,
           "QOAIDepurpleHDR ==>total_cost=%f, prepare_input=%f, batchPreProcess=%f, run_vexa=%f, "
           "batchPostProcess=%f, createBuffer=%f",
           total.lap_ms(), grid_ms, pre_ms, run_ms, stage.lap_ms(), buffers_ms);
  return true;
}

void QOAIDepurpleHDR::release() {
  Destroy(engine_);
  chromaBuffer_ = std::vector<float>();
}

// What no patch fills is zero, whatever frame came before. Returns the float chroma.
cv::Mat QOAIDepurpleHDR::prepareBuffers(const PatchGrid& grid, cv::Size chroma) {
  const size_t batches = grid.batch_count();
  for (size_t i = 0; i < std::min(batches, batchBuffers_.size()); ++i) {
    std::ranges::fill(batchBuffers_[i].input, 0.f);
  }
  batchBuffers_.resize(std::max(batchBuffers_.size(), batches));
  const size_t floats = size_t{PatchConfig::channels} * chroma.width * chroma.height;
  chromaBuffer_.resize(std::max(chromaBuffer_.size(), floats));
  return cv::Mat(chroma, CV_32FC2, chromaBuffer_.data());
}

void QOAIDepurpleHDR::batchPreProcess(const PatchGrid& grid, int batch, const cv::Mat& src_uv,
                                      const cv::Mat& float_uv) {
  const cv::Range patches = patches_of(grid, batch);
  for (int k = patches.start; k < patches.end; ++k) {
    const auto [cell, source, share] = grid.patch(k);
    log_line(kDebug,
             "QOAIDepurpleHDR ==> batchPreProcess,k=%d,(%d,%d),kx=%d,ky=%d,valid[%dx%d],"
             "overlap(%d,%d)",
             k, cell.x, cell.y, source.x, source.y, source.width, source.height,
             grid.columns.overlap, grid.rows.overlap);
    if (source.empty()) continue;
    toUVInputBuffer(src_uv(source), slot_of(batchBuffers_[batch].input, k), float_uv(source));
  }
}

bool QOAIDepurpleHDR::runBatches(int count) {
  return std::ranges::all_of(std::span(batchBuffers_).first(count), [&](BatchBuffer& batch) {
    return runVexa(engine_, batch.input, batch.output);
  });
}

void QOAIDepurpleHDR::batchPostProcess(const PatchGrid& grid, int batch, const Frame& src,
                                       const Frame& dst, const cv::Mat& float_uv) {
  log_line(kDebug, "QOAIDepurpleHDR ==> patch info[%dx%d]", PatchConfig::batch / grid.columns.count,
           grid.columns.count);
  const cv::Range patches = patches_of(grid, batch);
  for (int k = patches.start; k < patches.end; ++k) {
    const auto [cell, source, share] = grid.patch(k);
    const cv::Rect in_patch = share - source.tl();
    const cv::Rect luma(share.tl() * 2, share.size() * 2);
    log_line(kDebug,
             "QOAIDepurpleHDR ==> batchPostProcess,k=%d(%d,%d),[%d,%d],offsetX=%d,offsetY=%d,"
             "overlap(%d,%d)",
             k, cell.x, cell.y, share.x, share.y, in_patch.x, in_patch.y, grid.columns.overlap,
             grid.rows.overlap);
    log_line(kDebug,
             "QOAIDepurpleHDR ==> batchPostProcess,stepWidth=%d, stepHeight=%d, valid[%dx%d], "
             "ORI[%d, %d, %dx%d]",
             grid.columns.overlap, grid.rows.overlap, share.width, share.height, luma.x, luma.y,
             luma.width, luma.height);
    if (share.empty()) continue;
    parseUVOutput(slot_of(batchBuffers_[batch].output, k)(in_patch), dst.uv(share), src.y(luma),
                  dst.y(luma), float_uv(share));
  }
}

}  // namespace qoa_deblur
