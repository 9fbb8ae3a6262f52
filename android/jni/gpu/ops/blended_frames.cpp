/*
 * Gathers, checks and binds the images that each frame contributes to one level of a blend.
 * blended_frames() picks them out of the pyramids, and bind_blended_frames() or
 * bind_second_phase() hands them to a kernel call. A BlendedFrame holds plain pointers, so the
 * pyramids and tables must outlive it.
 */
#include "gpu/ops/blended_frames.h"

#include "gpu/ops/pyramid.h"

namespace qohdr {

BlendedFrame blended_frame(const SharedImages& pyr, int layer, const ClImage& lut) {
  return {.down = entry_or_null(pyr, layer), .up = entry_or_null(pyr, layer + 1), .lut = &lut};
}

BlendedFrames blended_frames(const std::vector<SharedImages>& pyrs, int layer, const Tables& luts,
                             float last_gain) {
  QO_ASSERT(pyrs.size() == 3 || pyrs.size() == 4);
  QO_ASSERT(luts.size() == pyrs.size());
  BlendedFrames frames;
  for (size_t k = 0; k < pyrs.size(); ++k) frames.push_back(blended_frame(pyrs[k], layer, luts[k]));
  frames.back().gain = last_gain;
  return frames;
}

std::vector<SharedImages> with_last_frame(std::vector<SharedImages> pyrs, const SharedImage& frame,
                                          int depth) {
  QO_ASSERT(!pyrs.empty() && frame != nullptr);
  SharedImages& last = pyrs.back();
  // The pyramid is kept only if its finest level is this very image, compared by pointer, and it
  // reaches the wanted depth. Otherwise a new one takes its place in this copy of the list, and
  // the old pyramid's images stay as they were.
  const bool is_there = entry_or_null(last, 0) == frame.get() && entry_or_null(last, depth);
  if (!is_there) last = oclBuildGaussianPyr(frame, depth);
  return pyrs;
}

void check_blended_frame(const BlendedFrame& frame, cv::Size dims) {
  QO_ASSERT(frame.down != nullptr && is_absent_or(frame.down, dims, CV_8UC1));
  QO_ASSERT(is_absent_or(frame.up, reduced_size(dims), CV_8UC1));
  QO_ASSERT(is_absent_or(frame.mask, dims, CV_8UC1) && is_absent_or(frame.weight, dims, kHalf));
  // The table is dereferenced here, so it must be given even where a weight image stands in for
  // it.
  QO_ASSERT(are_tables(kHalf, *frame.lut));
}

void bind_blended_frames(KernelCall& call, BlendedFrames frames, cv::Size dims) {
  for (const BlendedFrame& frame : frames) {
    check_blended_frame(frame, dims);
    QO_ASSERT((frame.up == nullptr) == (frames[0].up == nullptr));
  }
  // Pads the list with empty frames, for which null images are bound. This has to follow the
  // checks, which demand a level in each frame.
  frames.resize(kMostFrames);
  for (const BlendedFrame& frame : frames) {
    // Without a coarser level there is no detail for the gain to act on, so 1 is bound whatever
    // the frame says.
    call.bind_all(or_null(frame.down), or_null(frame.up), or_null(frame.lut), or_null(frame.mask),
                  or_null(frame.weight), frame.up ? frame.gain : 1.0f);
  }
}

void bind_second_phase(KernelCall& call, const BlendedFrame& ev0, const BlendedFrame& fused,
                       bool favour_fused, float ev0_gain, cv::Size dims) {
  QO_ASSERT((ev0.up == nullptr) == (fused.up == nullptr));
  for (const BlendedFrame& source : {ev0, fused}) {
    check_blended_frame(source, dims);
    call.bind_all(*source.down, or_null(source.up), *source.lut);
  }
  // The gain on the detail of ev0 comes from the argument, not from its BlendedFrame, and is 1 at
  // the coarsest level.
  call.bind_all(favour_fused, ev0.up ? ev0_gain : 1.0f);
}

}  // namespace qohdr
