// The low-light entry points. Each makes one reference, and derives the dark and the bright frame
// from it, so that the three agree wherever the reference is not clipped.
#include <opencv2/imgproc.hpp>
#include <span>

#include "deghost/burst.h"
#include "deghost/channels.h"
#include "deghost/dark_mask.h"
#include "deghost/dark_repaint.h"
#include "deghost/deghost.h"
#include "deghost/low_light/bright_frame.h"
#include "deghost/low_light/dark_frame.h"
#include "deghost/low_light/ev0_fusion.h"
#include "deghost/map_filters.h"
#include "deghost/moved_lights.h"
#include "deghost/tone_curves.h"
#include "gpu/opencl_resource.h"
#include "image/cell_map.h"
#include "image/sharpness.h"
#include "neon/nv12.h"
#include "support/check.h"
#include "support/thread_pool.h"

namespace qohdr {
namespace {

constexpr int kBusyThreads = 2;

// The slots below and above the reference.
struct Neighbours {
  GpuFrame dark;
  GpuFrame reference;
  GpuFrame next;
};

Neighbours neighbours_of(const GpuFrames& frames, int ref) {
  QO_ASSERT(ref >= 1 && ref + 1 < std::ssize(frames));
  return {frames[ref - 1], frames[ref], frames[ref + 1]};
}

// `ref` counts from the first of all frames.
GpuFrame fuse_last_three(const GpuFrames& frames, const std::vector<float>& values, int ref,
                         WeightRamp ramp) {
  const size_t ev0_cnt = values.size();
  QO_ASSERT(ev0_cnt == 3);
  QO_ASSERT(frames.size() >= ev0_cnt);
  const int ev0_ref = ref - static_cast<int>(frames.size() - ev0_cnt);
  GpuFrame fused = allocate_frame(frames[0].size());
  fuse_ev0_frames(std::span(frames).last(ev0_cnt), ev0_ref, calc_ev0_weights(values, ev0_ref), ramp,
                  fused);
  return fused;
}

// The dark frame is a moment of its own, and water or leaves that moved a little since differ from
// the average in patches all over, where the dark frame's own highlights are worth more than a
// repaint. A thing that moved is larger. `mask` is a dark mask at the binned size.
cv::Mat moved_things_only(const cv::Mat& mask) {
  constexpr int kLeastThing = 7;  // binned pixels, the side of a square that fits into a thing
  const cv::Mat moved = moved_in(mask);
  cv::Mat things = moved.clone();
  open_square(things, kLeastThing);
  cv::Mat result = mask.clone();
  result.setTo(kMarked, moved & ~things);
  return result;
}

// The normal exposures are averaged where they agree, and only the dark frame may show a thing
// where it was a moment before, or where the alignment dragged it; where the reference is bright
// the fusion takes the dark frame. So the dark frame is repainted where it moved, as the normal
// capture repaints its own, from the average. Where the alignment followed part of a thing and
// stretched or folded the frame between, the frame shows a texture of the warp's making in tones
// that agree with the average's, and is repainted in the `untrusted` cells too. `shot_darkest` is
// the dark frame's darkest channel, binned, as it was before its shadows were rebuilt from the
// average, which takes from it a light that moved. Unless `only_within` is empty, nothing is
// repainted outside its cells, nor in those of `kept_within`, if any.
void repaint_moved(const GpuFrame& dark, const GpuFrame& fused, const cv::Mat& untrusted,
                   const cv::Mat& shot_darkest, const cv::Mat& only_within = {},
                   const cv::Mat& kept_within = {}) {
  const Burst burst(GpuFrames{dark, fused});
  // The mask and the repaint's witnesses compare the dark frame with the average in its tones.
  const cv::Mat matched = match_to_aligned_reference(burst.binned[0].bgr, burst.binned[1].bgr);
  cv::Mat mask = moved_things_only(dark_mask_against(burst.binned[0], matched, burst.binned[1]));
  if (!untrusted.empty()) mask.setTo(0, cells_on_grid(untrusted, burst.size(), mask.size()));
  if (!only_within.empty()) {
    mask.setTo(kMarked, ~cells_on_grid(only_within, burst.size(), mask.size()));
  }
  if (!kept_within.empty()) {
    mask.setTo(kMarked, cells_on_grid(kept_within, burst.size(), mask.size()));
  }
  repaint_moved_dark_frame(burst, mask, {.shot_darkest = shot_darkest, .matched = matched});
}

// Where the reference is bright the fusion takes the dark frame, and the rebuild keeps it there.
// Where a light moved that only the reference shows, the dark frame shows what stood behind it,
// and the light would come out grey; so the dark frame shows it as the reference does. What moved
// is judged as the repaint of the four-frame capture judges it.
void show_moved_lights(const GpuFrame& dark, const GpuFrame& reference) {
  const BinnedFrame binned_dark = binned_by_4(dark);
  const BinnedFrame binned_reference = binned_by_4(reference);
  const cv::Mat mask = moved_things_only(dark_mask_against(binned_dark, binned_reference));
  show_moved_lights_as_the_reference(dark, reference, binned_dark, binned_reference, moved_in(mask),
                                     mask);
}

GpuFrames upload_frames(std::span<const cv::Mat> nv12_frames) {
  GpuFrames frames;
  for (const cv::Mat& nv12 : nv12_frames) {
    QO_ASSERT(nv12.size() == nv12_frames[0].size() && nv12.type() == CV_8UC1);
    frames.push_back(upload_frame(nv12));
  }
  return frames;
}

// Appends the dark, the fused and the bright frame. The brightening is measured on `lut_nv12`.
void append_results(const GpuFrame& dark, const GpuFrame& fused, const cv::Mat& fused_nv12,
                    const cv::Mat& lut_nv12, std::vector<cv::Mat>& results) {
  cv::Mat bright_nv12;
  TaskGroup brightening;
  brightening.run([&] { bright_nv12 = get_bright_frame_mat(fused, nv12_luma(lut_nv12)); });
  rebuild_dark_frame(dark, fused, kRebuildBelowHighlights);
  const cv::Mat dark_nv12 = download_frame(dark);
  brightening.wait();
  results.insert(results.end(), {dark_nv12, fused_nv12, bright_nv12});
}

}  // namespace

void Deghost::deghost_process_ll(SharedImages& Y, SharedImages& UV,
                                 const std::vector<float>& values, int ref) const {
  const BusyMode busy(kBusyThreads);
  const auto [dark, reference, next] = neighbours_of(frames_of(Y, UV), ref);
  const cv::Mat lut = get_bright_lut(MappedMat(*reference.y));
  fuse_ev0_frames(GpuFrames{reference, next}, 0, calc_ev0_weights_2(values), squared_ramp(),
                  reference);
  brighten(reference, lut, next);
  rebuild_dark_frame(dark, reference, kRebuildBelowHighlights);
  ocl_finish();
}

void Deghost::deghost_process_ll(SharedImages& Y, SharedImages& UV,
                                 const std::vector<float>& values, int ref, bool rebuild_dark,
                                 const cv::Mat& untrusted_dark_cells) const {
  const BusyMode busy(kBusyThreads);
  const GpuFrames frames = frames_of(Y, UV);
  const GpuFrame fused = fuse_last_three(frames, values, ref, squared_ramp());

  const cv::Mat shot_darkest = rebuild_dark ? channel_min(binned_by_4(frames[0]).bgr) : cv::Mat();
  // No kernel may be queued on a mapped image, so the task gets a copy to measure.
  const cv::Mat sample = luma_sample(MappedMat(*fused.y));
  TaskGroup brightening;
  brightening.run([&] { get_bright_frame(fused, sample, frames[2]); });
  if (rebuild_dark) rebuild_dark_frame(frames[0], fused, kRebuildShadows);
  brightening.wait();
  // A thing moved whether or not the camera's motion was found: the flow aligned the frame then,
  // and the frame shows the thing where it was all the same.
  repaint_moved(frames[0], fused, untrusted_dark_cells, shot_darkest);

  copy_frame(fused, frames[1]);
  Y.resize(3);
  UV.resize(3);
}

void Deghost::deghost_process_ll_2Frame(SharedImages& Y, SharedImages& UV, int ref,
                                        bool rebuild_dark, const cv::Mat& searched_cells,
                                        const cv::Mat& cut_cells) const {
  const BusyMode busy(kBusyThreads);
  const auto [dark, reference, next] = neighbours_of(frames_of(Y, UV), ref);
  if (rebuild_dark) show_moved_lights(dark, reference);
  const cv::Mat lut = get_bright_lut(MappedMat(*reference.y));
  brighten(reference, lut, next);
  const bool repaints = rebuild_dark && !searched_cells.empty();
  const cv::Mat shot_darkest = repaints ? channel_min(binned_by_4(dark).bgr) : cv::Mat();
  if (rebuild_dark) rebuild_dark_frame(dark, reference, kRebuildShadows);
  // The rebuild keeps the dark frame wherever the reference is bright, and the fusion takes it
  // there. Where the alignment cut a thing that moved far out of the frame, the cut-out takes the
  // thing only where it agrees better after the thing's motion than after the camera's, and leaves
  // the frame showing what the thing hid wherever that looks as the thing does (alike in luma, or
  // the thing's own flat band along its motion): a patch of the ground in the thing. So the frame
  // is repainted where it moved, as the four-frame capture repaints its own, but only there: water
  // or leaves that moved a little elsewhere keep the dark frame's own highlights. Nor where the
  // cut-out replaced most of a cell: that shows the thing as followed, highlights and all, and a
  // repaint of its clipped parts is paler than they are.
  if (repaints) repaint_moved(dark, reference, {}, shot_darkest, searched_cells, cut_cells);
  ocl_finish();
}

void Deghost::deghost_process_ll(const std::vector<cv::Mat>& aligned_local,
                                 std::vector<cv::Mat>& results, const std::vector<float>& values,
                                 int ref) const {
  QO_ASSERT(aligned_local.size() >= 3 && aligned_local.size() <= 5);
  const BusyMode busy(kBusyThreads);
  const GpuFrames frames = upload_frames(aligned_local);
  const GpuFrame fused = fuse_last_three(frames, values, ref, squared_ramp());
  const cv::Mat fused_nv12 = download_frame(fused);
  append_results(frames[0], fused, fused_nv12, fused_nv12, results);
}

void Deghost::deghost_process_ll_3Frame(const std::vector<cv::Mat>& aligned_local,
                                        std::vector<cv::Mat>& results, int ref) const {
  QO_ASSERT(aligned_local.size() >= 3);
  const GpuFrames frames = upload_frames(std::span(aligned_local).first(3));
  const Ev0Weights weights = calc_ev0_weights_2(
      {get_sharpness(nv12_luma(aligned_local[0])), get_sharpness(nv12_luma(aligned_local[2]))});
  const GpuFrame fused = allocate_frame(frames[0].size());
  fuse_ev0_frames(GpuFrames{frames[0], frames[2]}, ref, weights, squared_ramp(), fused);
  append_results(frames[1], fused, download_frame(fused), aligned_local[0], results);
}

}  // namespace qohdr
