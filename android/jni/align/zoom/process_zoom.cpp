// localAlign::process_zoom: each frame moved onto the reference by one homography for the camera
// and a dense flow for what is left, with a thing that moved far by itself followed by a second
// warp and cut out of it (far_mover.h, cut_out.h). All work is done on the region of a frame that
// the reference shows, with the reference scaled down to that region's size; the aligned region is
// scaled up at the end.

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "align/cut_out_cells.h"
#include "align/exposures.h"
#include "align/flow/camera_refinement.h"
#include "align/flow/highlight_check.h"
#include "align/flow/homography_flow.h"
#include "align/flow/masks.h"
#include "align/flow/motion_edges.h"
#include "align/flow/moved_body.h"
#include "align/flow/multilevel.h"
#include "align/flow/patch.h"
#include "align/flow/smoothing.h"
#include "align/job.h"
#include "align/local_align.h"
#include "align/prewarp.h"
#include "align/warp/unfilled_cells.h"
#include "align/warp/yuv_remap.h"
#include "align/zoom/crop.h"
#include "align/zoom/cut_out.h"
#include "align/zoom/far_mover.h"
#include "align/zoom/flat_blocks.h"
#include "align/zoom/image_steps.h"
#include "align/zoom/other_darker_frame.h"
#include "gpu/ops/remap.h"
#include "image/resized.h"
#include "neon/binning.h"
#include "support/thread_pool.h"
#include "support/timer.h"

namespace qohdr {
namespace {

// From this zoom on, the flow is searched down to level 1 whichever frame is the reference. Below
// it, with the middle frame for reference, the darker frame's flow ends at level 2, and the
// brighter frame's at level 1 only corrects that of level 2 where it matches clearly better
// (kClearlyBetter): with patches of 32 luma pixels, a thing that moved a few pixels by itself was
// left up to a pixel from its place, while a flow searched at level 1 alone followed more of the
// frames' noise, and a hand-held take lost up to a third of a decibel.
constexpr float kFineFlowZoom = 2;
// How much better a patch must match at level 1 than by the vector carried from level 2 to take
// its own: squared grey levels over a patch.
constexpr float kClearlyBetter = 4 * kPatchArea;
// Beyond this zoom, a good homography is trusted more than a flow found on magnified pixels.
constexpr float kHomographyOnlyZoom = 3;

// `image` at `size`, bilinearly: the image itself where it has that size, as a frame without zoom
// has, which is then not copied.
cv::Mat at_size(const cv::Mat& image, cv::Size size) {
  return image.size() == size ? image : resized(image, size, cv::INTER_LINEAR);
}

// Whether most of either component is too large to be true.
bool has_run_away(const Flow& flow) {
  constexpr float kImplausible = 300;  // level-1 pixels
  constexpr float kMaxShare = 0.6f;
  const auto share = [](const cv::Mat1f& map) {
    return static_cast<float>(cv::countNonZero(cv::abs(map) >= kImplausible)) / map.cols / map.rows;
  };
  return share(flow.x) >= kMaxShare || share(flow.y) >= kMaxShare;
}

// The frame just below the reference supplies most highlights, so its flow follows its edges.
void smooth_along_edges(Flow& flow, const cv::Mat& luma) {
  cross_trilateral_filter_flow(flow, at_size(luma, flow.size()), {.filter_size = 2});
  median_blur_flow(flow, 3);
}

// Frees what only the search of a flow reads of the reference's pyramid: the gradients and their
// sums over the patches.
void release_gradients(DisRefPyramid& pyramid) {
  for (DisRefLevel& level : pyramid) {
    level.Ix.release();
    level.Iy.release();
    level.tensor = {};
  }
}

// One frame on its way to the image that it is aligned to.
struct Pairing {
  YuvPlanes frame;
  YuvPlanes crop;  // a view of its region
  const BinnedLuma& target;
  bool darker;                   // than the target
  bool onto_neighbour;           // the target is the aligned frame 1, not the reference
  cv::Mat curve{};               // brightens whichever of the two is darker
  bool warped = false;           // by a global homography
  bool moved_by_global = false;  // some of its blocks by a pixel or more
  bool steady = false;           // that homography found hardly any motion
};

// What one frame's alignment works in besides its destination, all of the region's size.
struct Scratch {
  explicit Scratch(cv::Size size) : unwarped(YuvPlanes::allocate(size)), aligned(size) {}

  const YuvPlanes unwarped;
  GpuFrame aligned;
};

bool shares_too_little(const Pairing& pair, const cv::Mat& aligned) {
  const cv::Mat target =
      pair.darker ? pair.target.quarter : zoom::brightened(pair.target.quarter, pair.curve);
  const cv::Mat frame =
      pair.darker ? zoom::brightened(binning_by4_8UC1_neon(aligned), pair.curve) : aligned;
  return judge_zoom_flat_blocks(at_size(target, kFlatJudgementSize),
                                at_size(frame, kFlatJudgementSize));
}

class ZoomAlignment {
 public:
  ZoomAlignment(const Exposures& frames, const HDRMetaData& meta)
      : frames_(frames),
        zoom_(meta.zoom),
        crop_(plan_zoom_crop(reference_view(meta, frames.size()), zoom_, frames.size())),
        darker_para_(dis_parameters(crop_.region.size(),
                                    frames.ref() == 1 && zoom_ < kFineFlowZoom ? 2 : 1)),
        brighter_para_(dis_parameters(crop_.region.size(), 1)),
        brighter_corrects_level2_(darker_para_.finest_level == 2),
        reference_(at_size(frames.reference().y, crop_.region.size())) {
    load_global_align_params(global_);
  }

  cv::Size region_size() const { return crop_.region.size(); }

  // Whether the darkest frame is aligned to its aligned neighbour, and so after it.
  bool is_chained() const { return frames_.ref() == 2; }

  // What the alignment of one frame leaves for the deghosting, as cells of the frame
  // (image/cell_map.h); each empty where there is none.
  struct Findings {
    cv::Mat unfilled;     // drawn by the warp from beyond the frame's edge
    CutOutCells cut_out;  // of a thing that moved far, in a darker frame
  };

  // Frames must come from the brightest down, each lane of them with scratch of its own. Gives
  // whether the frame found global alignment to fail, if it has a say in that, and leaves in
  // `findings` what it found of the frame.
  std::optional<bool> align(int i, GpuPlanes out, Scratch& scratch, Findings& findings) {
    magnify_window(frames_[i], crop_);
    // Two steps below the reference, frame 0 has more in common with the aligned frame 1. Where it
    // cannot be delivered aligned onto that, it is aligned onto the reference as the frame next to
    // it is: it alone holds what the other two have burnt out, so the reference is no stand-in.
    if (i == 0 && aligned_neighbour_) {
      const Attempt onto_neighbour =
          align_onto(i, aligned_neighbour_->luma, out, scratch, findings);
      if (onto_neighbour.delivered) return onto_neighbour.global_align_failed;
      if (onto_neighbour.warped) scratch.unwarped.copy_to(frames_[i](crop_.region));
    }
    const Attempt attempt = align_onto(i, reference_, out, scratch, findings);
    if (!attempt.delivered) out.upload(frames_.reference());
    return attempt.global_align_failed;
  }

 private:
  struct Attempt {
    std::optional<bool> global_align_failed;  // if the frame has a say in that
    bool delivered;                           // its aligned region into the frame's output
    bool warped;  // its region by a global homography, whose unwarped copy `scratch` holds
  };

  // Aligns the frame's region onto `target` and delivers it, unless the flow failed or the region
  // shares too little with the target.
  Attempt align_onto(int i, const BinnedLuma& target, GpuPlanes out, Scratch& scratch,
                     Findings& findings) {
    Pairing pair = {frames_[i], frames_[i](crop_.region), target, /*darker=*/i < frames_.ref(),
                    /*onto_neighbour=*/&target != &reference_};

    const cv::Mat H = match_globally(pair);
    const DIS_PARA& para = pair.darker ? darker_para_ : brighter_para_;
    MyTimer timer("I0data init");
    DisRefPyramid I0 =
        build_gradient_pyramid_lut(target.full, para, pair.darker ? cv::Mat() : pair.curve);

    timer.restart("remap ev10 with global mat");
    if (!H.empty()) warp_globally(pair, H, scratch, out);
    std::optional<bool> global_align_failed;
    if (pair.warped || !pair.darker) global_align_failed = !pair.warped;

    timer.restart("I1data crop init");
    DisFlowPyramid I1 = build_crop_pyramid_lut(pair.frame.y, para,
                                               pair.darker ? pair.curve : cv::Mat(), crop_.region);

    timer.restart("calc flow");
    Flow flow = searched_flow(pair, I0, I1, para);
    // For a brighter frame, the reference as the search for a far mover compares it with the frame
    // takes a conversion of the whole reference. It is made once the gradients, which only the
    // flow's search reads, are freed: made beside the search, it held its memory while they held
    // theirs, at the capture's peak.
    release_gradients(I0);
    const cv::Mat1b compared = reference_as_searched(pair, I0);
    const bool flow_failed = has_run_away(flow);
    const BodiesOwnFlow bodies = bodies_own_flow(i, pair, flow);
    const cv::Mat camera = camera_motion(pair, I0, I1, flow);
    follow_the_camera_where_nothing_matches(I0, I1, para, flow, camera,
                                            pair.darker ? Exposure::kDarker : Exposure::kBrighter);
    if (pair.darker) {
      flow_homography_variance_check(I0, I1, para, flow, camera);
      if (pair.onto_neighbour) {
        follow_the_camera_where_burnt_out(binning_by2_8UC1_neon(reference_.full), para, flow,
                                          pair.warped);
      }
      bodies.restore(flow);
    }
    const std::optional<zoom::MovedThing> thing =
        search_for_a_far_mover(i, pair, compared, I0, I1, flow);
    smooth(i, pair, flow);
    Flow after_thing =
        thing ? zoom::flow_after_the_thing(flow, thing->motion, /*on_from_the_flow=*/pair.warped)
              : Flow();
    // The frame is warped once, from its own pixels, by the global motion and the flow together.
    // Its luma went up to `out` as it is again now before the warp that the flow was searched on.
    if (pair.moved_by_global) {
      scratch.unwarped.copy_to(pair.crop);
      flow = after_global_flow(H, flow);
      if (thing) after_thing = after_global_flow(H, after_thing);
      out.uv.upload(pair.frame.uv);
    } else {
      out.upload(pair.frame);
    }
    warp(pair, flow, out, scratch.aligned.planes());
    // The warp after the thing draws only what the cut-out reads.
    const cv::Rect area =
        thing ? zoom::cut_out_area(*thing, region_size(), pair.darker, reference_.full)
              : cv::Rect();
    const cv::Rect part = zoom::followed_part(area, region_size());
    std::optional<GpuFrame> followed;
    if (!area.empty()) {
      followed.emplace(part.size());
      gpu_remap_yuv_by_flow(out, followed->planes(),
                            ClImage(zoom::nodes_over(after_thing, part).packed()),
                            crop_.region.tl() + part.tl());
    }
    const MappedPlanes aligned(scratch.aligned.planes());
    Cut cut;
    if (followed) {
      const MappedPlanes drawn(followed->planes());
      cut = cut_out(pair, {aligned.planes(), drawn.planes(), part.tl()}, *thing, area,
                    witnessing(i, pair));
    }
    // Once cut out, frame 1's thing lies at the reference's place, where frame 0 is searched.
    const std::optional<cv::Point2f> cut_motion =
        thing && pair.warped && !cut.replaced.empty() ? std::optional(thing->motion) : std::nullopt;
    const bool delivered =
        deliver(i, pair, flow_failed, out, aligned.planes(), bodies.cells(), cut_motion);
    findings.unfilled =
        delivered ? cells_at_full_size(unfilled_cells(flow, pair.frame.y.size(), crop_.region))
                  : cv::Mat();
    findings.cut_out =
        delivered && !cut.replaced.empty() ? cells_of_cut_out(area, cut) : CutOutCells{};
    return {global_align_failed, delivered, pair.warped};
  }

  // The camera's motion that the repairs of a frame's flow fall back on. After a homography it was
  // taken out. Without one it is fitted to the flow and corrected against all the target's pixels
  // (camera_refinement.h), but in a frame aligned onto its aligned neighbour, which carries the
  // faults of its own alignment: the correction follows them, as the fit alone does less.
  static cv::Mat camera_motion(const Pairing& pair, const DisRefPyramid& I0,
                               const DisFlowPyramid& I1, const Flow& flow) {
    if (pair.warped) return remaining_motion(true);
    if (pair.onto_neighbour) return remaining_motion(false);
    return camera_without_a_homography(I0, I1, flow);
  }

  // A darker frame's thing is followed too: the fusion takes the highlights from that frame. A
  // small frame holds few corners, and a darker frame's homography is often not found there.
  // Without one, the flow keeps its long vectors unless a thing is found: they are then all
  // that follows what moved. The thing's motion is given in level-1 pixels, as found again at
  // full size. Frame 1 of a chain keeps a thing only where the chain's darkest frame bears it out,
  // and at the pace of the thing that that frame shows one shift on, where it shows one, unless it
  // bears frame 1's thing out over at least as many pixels as it shows of its own. The frame is
  // searched against `compared`, the reference as reference_as_searched() gives it.
  std::optional<zoom::MovedThing> search_for_a_far_mover(int i, const Pairing& pair,
                                                         const cv::Mat1b& compared,
                                                         const DisRefPyramid& I0,
                                                         const DisFlowPyramid& I1,
                                                         Flow& flow) const {
    const std::optional<zoom::DarkerPair> witnessed = witnessed_pair(i, pair);
    std::optional<zoom::MovedThing> thing;
    Flow searched;
    // The search changes the flow it is given, and a paced frame's search may be run again from
    // the flow as it was, so that flow is kept before it is known whether it will be.
    Flow unsearched = paced(pair) ? flow.clone() : Flow();
    if (pair.warped || shows_the_camera_still(flow)) {
      if (!pair.warped) searched = flow.clone();
      thing = zoom::thing_that_moved_far(pair.warped ? flow : searched, compared, I1[1]);
    }
    if (!thing) return thing_hidden_by_the_white(pair, witnessed);
    thing->motion = motion_found_again_at_full_size(pair, *thing);
    if (witnessed) {
      std::optional<zoom::MovedThing> shown = thing_hidden_by_the_white(pair, witnessed);
      if (!zoom::borne_out_by_the_other_darker_frame(*witnessed, *thing, shown)) return shown;
    }
    if (!keeps_the_neighbours_pace(pair, *thing)) {
      return thing_at_the_neighbours_pace(pair, I0, I1, std::move(unsearched), flow);
    }
    if (!pair.warped) flow = std::move(searched);
    return thing;
  }

  // The reference at level 1 as the search for a thing compares it with the frame: its luma, with
  // which a darker frame's pyramid is brightened. A brighter frame is compared with the luma of the
  // reference's primaries, each brightened by the curve: the reference's luma brightened whole lies
  // well above what the brighter frame shows where that frame clips one primary of a saturated hue,
  // as a red cap, and the whole still cap then differs, its flow drifts, and a chance motion passed
  // for a thing that the cut-out pasted in, a block of the cap from a shift away.
  // The primaries are those of the binned luma, with chroma of half its size, as the frame's own,
  // where a last odd row or column repeats the one before it.
  cv::Mat1b reference_as_searched(const Pairing& pair, const DisRefPyramid& I0) const {
    if (pair.darker) return I0[1].img;
    const cv::Mat binned = binning_by2_8UC1_neon(reference_.full);
    // An even one is converted as it stands, and kept whole.
    const bool odd = binned.rows % 2 || binned.cols % 2;
    cv::Mat even = binned;
    if (odd) {
      cv::copyMakeBorder(binned, even, 0, binned.rows % 2, 0, binned.cols % 2,
                         cv::BORDER_REPLICATE);
    }
    const cv::Mat compared = zoom::luma_of_brightened_primaries(
        even, at_size(frames_.reference().uv, even.size() / 2), pair.curve);
    return odd ? compared(cv::Rect({}, binned.size())).clone() : compared;
  }

  // The thing's motion found again at full size, in level-1 pixels.
  static cv::Point2f motion_found_again_at_full_size(const Pairing& pair,
                                                     const zoom::MovedThing& thing) {
    return 0.5f *
           zoom::motion_at_full_size(thing, pair.target.full, pair.crop.y, pair.curve, pair.darker);
  }

  // Whether the frame's thing must keep the pace of the thing that its neighbour cut out: a frame
  // aligned onto its neighbour after a homography, where the neighbour's thing was cut out.
  bool paced(const Pairing& pair) const {
    return pair.onto_neighbour && pair.warped && aligned_neighbour_->cut_motion.has_value();
  }

  // Frame 0's thing searched again at its neighbour's pace, from the flow as it was before the
  // search that found a chance match (zoom::thing_at_the_chains_pace()); where one stands and its
  // motion found again at full size keeps the pace, `flow` follows the camera on its long vectors.
  std::optional<zoom::MovedThing> thing_at_the_neighbours_pace(const Pairing& pair,
                                                               const DisRefPyramid& I0,
                                                               const DisFlowPyramid& I1,
                                                               Flow searched, Flow& flow) const {
    const cv::Point2f neighbours = *aligned_neighbour_->cut_motion;
    std::optional<zoom::MovedThing> thing =
        zoom::thing_at_the_chains_pace(searched, I0[1].img, I1[1], neighbours);
    if (!thing) return {};
    thing->motion = motion_found_again_at_full_size(pair, *thing);
    if (!zoom::keeps_the_chains_pace(thing->motion, neighbours)) return {};
    flow = std::move(searched);
    return thing;
  }

  // Where frame 1 finds no thing of its own against the reference, or its own is not borne out,
  // the reference's white may hide a thing that the chain's darkest frame shows one shift on or
  // back (other_darker_frame.h): a thing that the reference shows only as white matches nothing
  // of the frame's, brightened. Only after a homography: the shift is measured against the darkest
  // frame, and holds none of the camera's motion from the reference, which the homography took out.
  std::optional<zoom::MovedThing> thing_hidden_by_the_white(
      const Pairing& pair, const std::optional<zoom::DarkerPair>& witnessed) const {
    if (!pair.warped || !witnessed) return {};
    return zoom::thing_one_shift_on(*witnessed, reference_.full);
  }

  // Whether frame 0's thing onto its neighbour keeps the pace of the thing that the neighbour cut
  // out (zoom::keeps_the_chains_pace()), where both were found after a homography, which took the
  // camera's motion out of both (paced()). Any other thing is kept.
  bool keeps_the_neighbours_pace(const Pairing& pair, const zoom::MovedThing& thing) const {
    if (!paced(pair)) return true;
    return zoom::keeps_the_chains_pace(thing.motion, *aligned_neighbour_->cut_motion);
  }

  // The chain's darkest frame over the region, not yet aligned, which witnesses where frame 1
  // shows its thing, as it shows the same part one step on, and what the thing hid; none for any
  // other frame, nor where the region is magnified, as that frame's window is not yet.
  YuvPlanes witnessing(int i, const Pairing& pair) const {
    if (i != 1 || !is_chained() || pair.onto_neighbour || crop_.factor != 1) return {};
    return frames_[0](crop_.region);
  }
  // Frame 1 warped after the camera and the darkest frame that witnesses for it, whose curve to
  // frame 1's tones both the search for a thing that the white hides and the check that bears a
  // thing out read; none for any other frame.
  std::optional<zoom::DarkerPair> witnessed_pair(int i, const Pairing& pair) const {
    const cv::Mat other = witnessing(i, pair).y;
    if (other.empty()) return {};
    return zoom::DarkerPair(pair.crop.y, other);
  }

  // What the cut-out did to a darker frame within its area: CV_8UC1 masks of the area's size.
  struct Cut {
    cv::Mat replaced;  // the pixels that it replaced
    cv::Mat filled;    // of those, the place that the thing hid, filled from the target; or empty
  };

  // Cuts the thing out of the region warped after the camera, from the warp after the thing,
  // within `area`. A darker frame's place where its thing lay is filled from its target, in its
  // tones; `other_darker`, where given, tells where the reference's white hides the thing, and
  // what the thing hid. Gives what the cut-out did in a darker frame, else nothing.
  Cut cut_out(const Pairing& pair, const zoom::TwoWarps& warps, const zoom::MovedThing& thing,
              cv::Rect area, const YuvPlanes& other_darker) const {
    const cv::Mat target_uv = pair.onto_neighbour
                                  ? aligned_neighbour_->uv
                                  : at_size(frames_.reference().uv, region_size() / 2);
    const cv::Mat& aligned = warps.aligned.y;
    const cv::Mat before = pair.darker ? aligned(area).clone() : cv::Mat();
    cv::Mat filled =
        zoom::cut_out_the_thing(warps, {pair.target.full, target_uv, pair.curve, pair.darker},
                                thing, area, pair.onto_neighbour, other_darker);
    if (!pair.darker) return {};
    return {aligned(area) != before, std::move(filled)};
  }

  // Finds the brightness curve, and returns the homography.
  cv::Mat match_globally(Pairing& pair) const {
    const BinnedLuma crop(pair.crop.y);
    pair.curve =
        pair.darker ? brightening_curve(crop, pair.target) : brightening_curve(pair.target, crop);
    const GlobalMotion motion = estimate_global_motion(global_, crop.full, pair.target);
    pair.steady = motion.steady;
    return motion.H;
  }

  void warp_globally(Pairing& pair, const cv::Mat& H, Scratch& scratch, GpuPlanes out) const {
    pair.crop.copy_to(scratch.unwarped);
    const Flow global = global_flow(H, crop_.region.size());
    pair.warped = true;
    pair.moved_by_global = moves_whole_pixels(global);
    if (!pair.moved_by_global) {
      remap_yuv_mats_by_flow_neon(scratch.unwarped, pair.crop, global);
      return;
    }
    // The flow is searched on the luma moved with sub-pixel precision, as the one warp at the end
    // will move it; the block remap would leave each block up to half a pixel away, which the flow
    // would follow. The chroma waits for that warp.
    ClImage& moved = scratch.aligned.planes().y;
    out.y.upload(pair.frame.y);
    ocl_remap_y_crop(out.y, moved, ClImage(global.packed()), 2 * kPatchSize, crop_.region.tl());
    const MappedPlanes mapped(scratch.aligned.planes());
    mapped.planes().y.copyTo(pair.crop.y);
  }

  // In a chain, a body that moved by itself keeps a darker frame's own flow through the rules that
  // send cells back to the camera's motion. Frame 1 finds its bodies, where the camera was held
  // still or its motion was warped out before the search, which leaves in the flow what moved
  // beyond it; a frame that shook with no homography found has no camera to measure them against.
  // Frame 0, aligned onto frame 1 as aligned, keeps what it found over them, where frame 1 shows
  // them as the reference does, and over the bodies that moved beyond its own homography. Those
  // need not be frame 1's: where frame 1's homography followed a head that fills the frame, its
  // body is the still background, while frame 0's homography onto it follows that background and
  // leaves the head beyond it. Only frame 1 and frame 0 onto it search: frame 0 aligned onto the
  // reference, where it could not be delivered aligned onto frame 1, keeps none. Elsewhere the
  // search is not asked: a smooth evening sky, its dark frame aligned onto the reference of a still
  // burst, slid 5 pixels as one there.
  BodiesOwnFlow bodies_own_flow(int i, const Pairing& pair, const Flow& flow) {
    if (!pair.darker || !is_chained()) return {flow, cv::Mat()};
    if (pair.onto_neighbour) {
      const cv::Mat& neighbours = aligned_neighbour_->bodies;
      if (!pair.warped) return {flow, neighbours};
      const cv::Mat own = moved_body_cells(flow, reference_over_cells(flow.size()));
      return {flow, neighbours.empty() ? own : neighbours | own};
    }
    if (i != 1 || !(pair.steady || pair.warped)) return {flow, cv::Mat()};
    return BodiesOwnFlow::found(flow, reference_over_cells(flow.size()));
  }

  // The reference's mean luma over each cell of a level-1 flow of `cells`, which witnesses the
  // bodies. Both darker frames of a chain search for them, one after the other, and a region of
  // 12 megapixels takes longer to average than the search itself.
  const cv::Mat& reference_over_cells(cv::Size cells) {
    if (reference_cells_.size() != cells) {
      cv::resize(reference_.full, reference_cells_, cells, 0, 0, cv::INTER_AREA);
    }
    return reference_cells_;
  }

  // The frame's flow at level 1, as far down as its exposure is searched (kFineFlowZoom).
  Flow searched_flow(const Pairing& pair, const DisRefPyramid& I0, DisFlowPyramid& I1,
                     const DIS_PARA& para) const {
    const cv::Mat mask = search_mask(pair, I0);
    if (pair.darker || !brighter_corrects_level2_) return dis_flow_at_level1(I0, I1, para, mask);
    return dis_flow_at_level1_over_level2(I0, I1, para, mask, kClearlyBetter);
  }

  // A brighter frame shows the shadows' fine detail, and with it the rim of a thing that moved
  // otherwise than its background: its luma is warped by a finer flow that keeps that rim in place.
  void warp(const Pairing& pair, const Flow& flow, GpuPlanes frame, GpuPlanes aligned) const {
    const cv::Point origin = crop_.region.tl();
    if (pair.darker) {
      gpu_remap_yuv_by_flow(frame, aligned, ClImage(flow.packed()), origin);
      return;
    }
    const cv::Mat luma_flow =
        luma_flow_with_sharp_motion_edges(flow, pair.target.full, pair.curve, pair.frame.y, origin);
    gpu_remap_yuv_by_flow(frame, aligned, ClImage(flow.packed()), ClImage(luma_flow), kSharpTile,
                          origin);
  }

  static cv::Mat search_mask(const Pairing& pair, const DisRefPyramid& I0) {
    if (!pair.warped || !pair.darker) return {};
    return block_difference_mask(I0[1].img, binning_by2_8UC1_neon(pair.crop.y));
  }

  void smooth(int i, const Pairing& pair, Flow& flow) const {
    if (pair.steady && zoom_ > kHomographyOnlyZoom) {
      flow = Flow::zeros(flow.size());
    } else if (i == frames_.ref() - 1) {
      smooth_along_edges(flow, pair.crop.y);
    } else {
      smooth_flow_median(flow);
    }
  }

  // Fills `out` with the aligned region at full size, unless the flow failed or the region shares
  // too little with its target. Gives whether it did. Frame 1 of a chain is kept, with `bodies`,
  // its cells of bodies that moved by themselves and the motion of the thing that it cut out, for
  // frame 0 to be aligned onto.
  bool deliver(int i, const Pairing& pair, bool flow_failed, GpuPlanes out,
               const YuvPlanes& aligned, const cv::Mat& bodies,
               std::optional<cv::Point2f> cut_motion) {
    if (i == 1 && is_chained()) {
      aligned_neighbour_.emplace(BinnedLuma(aligned.y.clone()), aligned.uv.clone(), bodies,
                                 cut_motion);
    }

    if (flow_failed || (!pair.steady && shares_too_little(pair, aligned.y))) return false;
    aligned.resize_to(MappedPlanes(out).planes());
    return true;
  }

  // The cells of the frame over `area` of the region, and those of them that the cut-out replaced
  // over most of their pixels, and the place that it filled, over the region.
  CutOutCells cells_of_cut_out(cv::Rect area, const Cut& cut) const {
    constexpr float kMostly = 0.5f;  // of a cell's pixels
    const cv::Size cells = cells_covering(region_size());
    const cv::Point last(kMapCell - 1, kMapCell - 1);
    cv::Mat searched(cells, CV_8UC1, cv::Scalar(0));
    searched(cv::Rect(area.tl() / kMapCell, (area.br() + last) / kMapCell) & cv::Rect({}, cells))
        .setTo(255);
    const auto cover_of = [&](const cv::Mat& pixels) {
      cv::Mat1f share(cells * kMapCell, 0.0f), cover;
      pixels.convertTo(share(area), CV_32F, 1.0 / 255);
      cv::resize(share, cover, cells, 0, 0, cv::INTER_AREA);
      return cover;
    };
    cv::Mat filled;
    if (!cut.filled.empty()) {
      filled = cv::Mat::zeros(region_size(), CV_8UC1);
      cut.filled.copyTo(filled(area));
    }
    return {cells_at_full_size(searched), cells_at_full_size(cover_of(cut.replaced) > kMostly),
            filled};
  }

  // The cells of the region, as the cells of the frame that it is scaled up to.
  cv::Mat cells_at_full_size(const cv::Mat& cells) const {
    cv::Mat scaled;
    cv::resize(cells, scaled, cells_covering(frames_.size()), 0, 0, cv::INTER_NEAREST);
    return scaled;
  }

  const Exposures& frames_;
  const float zoom_;
  const ZoomCrop crop_;
  const DIS_PARA darker_para_;
  const DIS_PARA brighter_para_;
  const bool brighter_corrects_level2_;  // a brighter frame's level 1 corrects its level 2
  GLOBAL_ALIGN_PARA global_;

  // All of the region's size.
  const BinnedLuma reference_;
  // Frame 1 as aligned, which a chained frame 0 is aligned onto.
  struct AlignedNeighbour {
    BinnedLuma luma;
    cv::Mat uv;
    cv::Mat bodies;  // the cells of those that moved by themselves, on the flow's grid; or empty
    // Its thing's motion, level-1 pixels, where it cut one out after a homography; else none.
    std::optional<cv::Point2f> cut_motion;
  };
  std::optional<AlignedNeighbour> aligned_neighbour_;
  cv::Mat reference_cells_;  // reference_over_cells()
};

}  // namespace

int localAlign::process_zoom(const std::vector<cv::Mat>& y_mats,
                             const std::vector<cv::Mat>& uv_mats, const SharedImages& y_clis,
                             const SharedImages& uv_clis, int ref, bool& global_align_failed,
                             std::vector<cv::Mat>* unfilled,
                             std::vector<CutOutCells>* cut_outs) const {
  MyTimer timer(kFirstAlignStage);
  const Exposures frames(y_mats, uv_mats, ref);
  const std::vector<GpuPlanes> out = frames.destinations(y_clis, uv_clis);
  ZoomAlignment alignment(frames, args_.meta);
  timer.stop();

  TaskGroup ref_copy_task;
  ref_copy_task.run([&] { out[ref].upload(frames.reference()); });

  // Much of a frame's alignment runs on one core, so two frames are aligned at once where they do
  // not depend on each other: the brightest first in one lane, the next in the other, and so on.
  std::vector<int> order;
  for (int i = frames.count() - 1; i >= 0; --i) {
    if (i != ref) order.push_back(i);
  }
  const int lanes = alignment.is_chained() ? 1 : 2;
  std::vector<std::optional<bool>> failures(frames.count());
  std::vector<ZoomAlignment::Findings> findings(frames.count());
  const auto run_lane = [&](size_t lane) {
    Scratch scratch(alignment.region_size());
    for (size_t k = lane; k < order.size(); k += lanes) {
      failures[order[k]] = alignment.align(order[k], out[order[k]], scratch, findings[order[k]]);
    }
  };
  TaskGroup other_lane;
  if (lanes > 1 && order.size() > 1) other_lane.run([&] { run_lane(1); });
  run_lane(0);
  other_lane.wait(/*help=*/true);
  ref_copy_task.wait(/*help=*/true);

  // As if the frames had been aligned one after the other.
  for (int i : order) {
    if (failures[i]) global_align_failed = *failures[i];
  }
  if (unfilled) {
    unfilled->clear();
    for (ZoomAlignment::Findings& frame : findings) unfilled->push_back(std::move(frame.unfilled));
  }
  if (cut_outs) {
    cut_outs->clear();
    for (ZoomAlignment::Findings& frame : findings) cut_outs->push_back(std::move(frame.cut_out));
  }
  return 0;
}

}  // namespace qohdr
