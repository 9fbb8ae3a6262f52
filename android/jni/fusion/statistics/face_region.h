// Size and brightness of the faces. Their well-exposed pixels count, or all of a face's pixels
// where none is well exposed. A face mask is CV_8UC1 of any size, and holds either 0 and 1 or a
// confidence from 0 to 255; an empty one means no face.
#pragma once

#include <initializer_list>
#include <opencv2/core.hpp>

#include "fusion/statistics/face_lock.h"
#include "fusion/statistics/face_mask.h"
#include "fusion/statistics/regions.h"

namespace qohdr {

// Whether the capture's largest face is large enough to be measured.
bool checkFaceRatio(const FaceMask& faces);

// The share of `luma` that is well-exposed face; 0 without a measurable face, and a trace above 0
// for a face of which no pixel is well exposed.
float getFaceArea(const cv::Mat& luma, const FaceMask& faces);

// The mean level of the faces in `luma` over their well-exposed pixels, or over all their pixels
// where none is well exposed; 0 without a measurable face.
float get_face_mean(const cv::Mat& luma, const FaceMask& faces);

// The face means of the reference `ev0` and of `fused`, both over the pixels that get_face_mean()
// measures in `ev0`, so that where the reference clips part of a face, the fused face is read on
// the part that the reference's mean stands for; 0 and 0 without a measurable face.
RegionMeans face_means_over_reference(const cv::Mat& ev0, const cv::Mat& fused,
                                      const FaceMask& faces);
// The level of the reference's luma `luma` above which its chroma is trusted less over the faces:
// a little above their mean level, and for a face that it clips throughout, above its brightest
// well-exposed level, since it has lost the chroma where it clips.
float face_chroma_knee(const cv::Mat& luma, const FaceMask& faces);

// How far, from 0 to 1, the faces of `mask` may draw the tones to them, by the size of its largest
// box: not at all at the least size that the rear search finds (kLeastFaceDivisor), fully from
// twice that on, and smoothly between. A find near the least size may be a fold of cloth, or be
// missed in the next take of the scene; it moves the picture little. A mask of confidences is a
// person's, and draws fully.
float face_pull(const cv::Mat& mask);

// The face means of `ev0` and `final`, over the pixels that get_face_mean() measures, kept in
// `face_para` and steadied by it while the lock holds. Without a mask and without the lock both
// are 0.
RegionMeans getFaceRegionMap(const cv::Mat& ev0, const cv::Mat& final, const cv::Mat& mask,
                             Face_relate_para& face_para);

// The level that the tone match aims a face at, given the `target` that the reference `ev0` sets. A
// face that the reference holds in shadow, well under the light around it that the reference clips,
// and that `brighter` shows better is the face that the fusion is for: it is aimed up to half of
// the way to the brighter frame's level, over the pixels that getFaceRegionMap() measures.
float aim_for_backlit_face(float target, const cv::Mat& ev0, const cv::Mat& brighter,
                           const cv::Mat& mask);

// The mirror case: a face that the reference `ev0` clips over much of it is aimed part of the way
// down to what the nearest darker of the `others` frames shows, over the same pixels. Its target,
// set by its few unclipped pixels, would otherwise keep it nearly as bright as the reference.
float aim_for_clipped_face(float target, const cv::Mat& ev0,
                           std::initializer_list<const cv::Mat*> others, const cv::Mat& mask);

}  // namespace qohdr
