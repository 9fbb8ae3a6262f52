// Masks that compare the exposures of a bracket, on small aligned CV_8UC3 images of one size.
// `ev0` is the normally exposed frame, `ev_10` the dark one and `ev6` the bright one.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// From this level on a channel of the reference is clipped and no longer predicts the dark frame.
inline constexpr int kUnpredictiveLevel = 246;

// 255 where the frames contradict their order of brightness, which only motion can cause. A border
// of five pixels is never marked.
cv::Mat get_rough_ghost(const cv::Mat& input_ev_10, const cv::Mat& input_ev0,
                        const cv::Mat& input_ev6);

// 0 where the image is near white, 255 elsewhere.
cv::Mat get_oe_map(const cv::Mat& src);

// The masks below are 255 where the two frames, matched in tone, agree, and 0 where they do not.

// Agreement is a difference below `thre` in the reference's brightest channel, all around a pixel.
// The first ignores larger specks than the second.
cv::Mat get_mask_largest_channel_8UC3_ev_10(const cv::Mat& ev0, const cv::Mat& ev_10, int thre);
cv::Mat get_mask_largest_channel_8UC3(const cv::Mat& ev0, const cv::Mat& ev_10, int thre);

// Agreement is a difference below 30 in every channel, or a nearly clipped reference.
// No capture calls this; its tests do.
cv::Mat get_mask_DXO_7ev(const cv::Mat& ev0, const cv::Mat& ev_10);

// Agreement is at most one channel off by more than `thre`; where the reference is clipped, at most
// two channels too dark.
// No capture calls this; its tests do.
cv::Mat get_mask(const cv::Mat& ev0, const cv::Mat& ev_10, int thre);

// Agreement is a dark frame within `thr` of its prediction and no brighter than the reference.
// Specks are ignored and the regions have soft edges.
cv::Mat get_mask_ll(const cv::Mat& ev0, const cv::Mat& ev_10, int thr);

// Copies each value of `darkmask` into `oe_darkmask` where the reference is over-exposed in all
// channels, and into `noe_darkmask` elsewhere. The other mask keeps its value at that pixel.
void split_darkmask(cv::Mat& oe_darkmask, cv::Mat& noe_darkmask, const cv::Mat& darkmask,
                    const cv::Mat& ref_bgr);

}  // namespace qohdr
