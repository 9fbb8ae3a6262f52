// Robust estimators of the homography that takes the points `src` onto the points `dst`.
//
// Each solves `maxIters` random four-point samples exactly and keeps the model that it rates best.
// The random sequence is the same in every call, and so is the result. `H` receives a 3x3 CV_64F
// matrix whose last coefficient is 1. With fewer than four points, or none in general position, the
// result is 0 and `H` stays as it was; when no model is acceptable, `H` is emptied.
#pragma once

#include <opencv2/core.hpp>

#include "align/global/homography_model.h"

namespace qohdr {

// Rates a model by computeModelScore. Returns the best score as a share of the highest possible, in
// (0, 1], or -1 when no model brings any point within `threshold` pixels.
float findHomography_RANSAC_score(PointList src, PointList dst, cv::Mat& H, int maxIters,
                                  float threshold);

// Replaces the 3x3 CV_64F `H` by the least-squares homography of the correspondences that it takes
// within `threshold` pixels of their place, where that brings them closer by computeModelScore. A
// model solved from four points carries their matching errors across the whole picture; fitted to
// all of its inliers, they partly cancel. Fewer than five inliers leave `H` as it is.
void refine_on_inliers(PointList src, PointList dst, cv::Mat& H, float threshold);

// Rates a model by its inliers, of which it needs four. Returns 1 for a model, else 0.
// No capture calls this; its tests do.
int findHomography_RANSAC(PointList src, PointList dst, cv::Mat& H, int maxIters, float threshold);

// Rates a model by its median error. Returns 1 for a model, else 0.
// No capture calls this; its tests do.
int findHomography_LMEDS(PointList src, PointList dst, cv::Mat& H, int maxIters);

}  // namespace qohdr
