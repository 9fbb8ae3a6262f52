// A portrait photograph, the mask of its person, and brackets taken of it.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "tools/frame.h"

namespace qohdr::test {

// CV_8UC3 BGR, 320 x 320: a man in a denim shirt before a pale wall, from the head to the chest.
// Avatar 072 of cjdowner/interfaces (CC0), brought down from 1000 x 1000; the portrait network
// never trained on it, since the held-out rule picks its name.
cv::Mat portrait_photograph();
// CV_8UC1 of the same size: 255 where he is, 0 elsewhere. A teacher drew it, and it was checked by
// eye along the hair, the ears and the collar.
cv::Mat portrait_person();

// The photograph stretched to `size` and exposed `ev` sixths of a stop brighter or darker, as
// frames of a bracket.
std::vector<tools::Frame> portrait_bracket(cv::Size size, const std::vector<int>& evs);

// Of two CV_8UC1 masks cut at 128.
double intersection_over_union(const cv::Mat& a, const cv::Mat& b);

}  // namespace qohdr::test
