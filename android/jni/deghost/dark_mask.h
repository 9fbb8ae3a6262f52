// Dark masks: where the fusion may take highlights from the dark frame (255) and where the scene
// moved between it and the reference (0). They are computed on binned CV_8UC3 frames and returned
// at `frame_size`.
#pragma once

#include <qohdr/qohdr.h>

#include <opencv2/core.hpp>

namespace qohdr {

struct BinnedFrame;  // deghost/gpu_frame.h
class SquareMeans;   // deghost/square_means.h

// What the normal capture's discard test found: whether it discarded the dark frame and, if it
// did, the sums of the ghost inside the reference's clipped highlights and of the frames' broken
// brightness order, in marked binned pixels (255 each). Otherwise the sums are -1.
struct DiscardMeasures {
  bool is_discard_frame = false;
  float ghost_val = -1;
  float global_ghost_val = -1;

  // Into the capture's debug record.
  void record(exif_needed_info& debug_info) const;
};

// A dark mask, and whether the dark frame is to be left out of the fusion altogether: something
// moved inside the reference's clipped highlights, where only the dark frame has content and no
// mask can repair it.
struct JudgedMask {
  cv::Mat mask;
  bool discard_dark_frame = false;
  DiscardMeasures measures = {};  // for the debug record; the v2 test takes none
};

// The binned frames of a three-frame bracket.
struct BgrBracket {
  cv::Mat dark;
  cv::Mat reference;
  cv::Mat bright;
};

// Whether a dark mask trusts the spread of a wide highlight over the dark edges beside it, as the
// normal capture's does: it repaints the dark frame from the reference wherever the mask refuses
// it, and from a clipped reference the repaint paints those edges pale. The other captures' masks
// of darker frames leave the edges to the still limit, and their repaints take their margin about a
// thing that moved before a highlight from it.
enum class HighlightSpread { kTrusted, kJudged };

// The mask of the normal capture: a strict comparison of each small neighbourhood, in the tones
// that the reference shows at the dark frame's pixels, that spares the reference's highlights,
// unless the dark frame is darker there in every channel. It refuses too, with the motion that it
// joins, a region that differs from the reference faintly but well above the frames' noise: a
// thing's texture moved over its own tone. Where the reference is bright, it also trusts a grain
// that changed in place and that the dark frame shows more strongly: a wider neighbourhood of the
// same tone and a like texture, with no small thing in it that differs much. Beside a wide
// highlight it trusts a dark frame that lies a little above the reference, as the highlight's
// spread over its dark neighbours shows it in the dark frame alone, or below it as the highlight
// itself does (HighlightSpread). With `use_zsl_input` it also looks for motion inside those
// highlights; if there is some, it discards the dark frame and returns its measurements.
// No capture calls this; its tests do.
JudgedMask normal_dark_mask(const BgrBracket& bracket, const cv::Mat& reference_luma,
                            cv::Size frame_size, bool use_zsl_input);

// The same at the size of the binned frames, before it is enlarged.
JudgedMask normal_binned_dark_mask(const BgrBracket& bracket, const cv::Mat& reference_luma,
                                   bool use_zsl_input,
                                   HighlightSpread spread = HighlightSpread::kTrusted);

// The same from `matched_dark`, the dark frame as match_to_aligned_reference() matches it to the
// reference, for a caller that compares the two in other ways too.
JudgedMask normal_binned_dark_mask(const BgrBracket& bracket, const cv::Mat& matched_dark,
                                   const cv::Mat& reference_luma, bool use_zsl_input,
                                   HighlightSpread spread = HighlightSpread::kTrusted);

// The normal capture's dark mask of the binned `darker` frame against the binned `brighter` one,
// at the binned size, as repaint_moved_dark_frame() (deghost/dark_repaint.h) takes it, with the
// highlights' spread judged.
cv::Mat dark_mask_against(const BinnedFrame& darker, const BinnedFrame& brighter);

// The same from `matched_darker`, the darker frame as match_to_aligned_reference() matches it to
// the brighter one.
cv::Mat dark_mask_against(const BinnedFrame& darker, const cv::Mat& matched_darker,
                          const BinnedFrame& brighter);

// The mask of a capture with an extra frame of the reference's exposure, from their binned luma.
cv::Mat equal_exposure_mask(const cv::Mat& reference_luma, const cv::Mat& extra_luma,
                            cv::Size frame_size);

// The mask of the two-frame bokeh capture. Motion in clipped highlights is half trusted (128); a
// still texture whose grain changed in place is trusted.
cv::Mat bokeh_dark_mask(const cv::Mat& ref_bgr, const cv::Mat& dark_bgr, cv::Size frame_size);

// The same at the size of the binned frames, before it is enlarged.
cv::Mat bokeh_binned_dark_mask(const cv::Mat& ref_bgr, const cv::Mat& dark_bgr);

// The mask of the v2 capture. If `discard_enable` is 1 or more and something moved inside the
// reference's highlights, it discards the dark frame, lowers the whole mask and clears it around
// that ghost.
JudgedMask deghost_darkmasks_v2(const BgrBracket& bracket, cv::Size frame_size, int discard_enable);

// Whether the v2 mask trusts, before the reference's highlights, a dark frame that is darker there
// in every channel, as the fixed rule does, or leaves it out, as the normal capture's mask does:
// for a repaint that takes the reference's place there.
enum class V2Intruders { kTrusted, kLeftOut };

// The same at the size of the binned frames, before it is enlarged. A discarded dark frame keeps
// the fixed rule's mask, whatever `intruders` says. No ghost is counted where `repainted`, a mask
// of the binned frames, marks what the repaint of the dark frame replaces.
JudgedMask v2_binned_dark_mask(const BgrBracket& bracket, int discard_enable, V2Intruders intruders,
                               const cv::Mat& repainted = {});

// A stricter form of the v2 mask that never discards.
// No capture calls this; its tests do.
cv::Mat get_darkmask_from_diff(const cv::Mat& ref_bgr, const cv::Mat& dark_bgr,
                               cv::Size frame_size);

// Where the reference is bright, the normal capture's mask trusts a dark frame for the highlight
// that the reference clips, and refuses there only a thing darker than the reference in every
// channel. But a channel that the reference clips says that the scene is at least as bright as the
// clip, and one that it does not clip gives the scene's level. A dark frame that, in the
// reference's tones, falls far below the one or lies far off the other shows something else there,
// such as the ground behind a thing that the reference clips in some channels and shows pale in the
// others; trusted, it would put the ground into the thing.
enum class Contradiction {
  kInAnyChannel,  // the means over the window lie more than 64 levels apart in some channel
  kBelowTheClip,  // the dark frame's mean lies more than 64 levels below, in a channel that the
                  // reference clips at the pixel
};

// The side of the square, in binned pixels, over which contradicts_the_highlight() averages a frame
// of `binned` pixels: 7 up to 512 pixels along the longer side, and the same share of a larger one.
int contradiction_window(cv::Size binned);

// 255 where the dark frame so contradicts the reference, at pixels whose brightest channel
// reaches the normal capture's highlight level, else 0. Within half a window of such means, a pixel
// that lies half as far off on its own counts too, so that a thing's rim, whose windows reach
// over its outline, is not left out. `matched_dark` is the dark frame as
// match_to_aligned_reference() matches it to the reference; both are binned CV_8UC3.
cv::Mat contradicts_the_highlight(const cv::Mat& matched_dark, const cv::Mat& ref_bgr,
                                  Contradiction contradiction = Contradiction::kInAnyChannel);
// The same, from the frames' means where other judgements of them read them too.
cv::Mat contradicts_the_highlight(const SquareMeans& matched_dark, const SquareMeans& reference,
                                  Contradiction contradiction = Contradiction::kInAnyChannel);

}  // namespace qohdr
