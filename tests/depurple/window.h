// The trained network's fixture: a window frame and a branch against a bright sky, with a purple
// flower that is no fringe. It comes once clean and once with purple fringes along the edges that
// border the sky, together with what the training model gives for the fringed chroma.
#pragma once

#include <opencv2/core.hpp>

#include "depurple/processor.h"
#include "vexa/libvexa/vexa.h"

namespace qoa_deblur::test {

struct Window {
  Frame clean, fringed;
  cv::Mat network;  // CV_32FC2 of the chroma's size, in the network's colour space
  cv::Mat fringes;  // CV_8UC1 of the chroma's size: where the fringes moved the chroma
};

const Window& window();

// Ties the compiled-in network on `runtime` to the training model, and runs the module there on
// both frames of the window: the fringes go, and the clean frame stays.
void ExpectTheTrainedNetworkWorks(vexa::RuntimeType runtime);

}  // namespace qoa_deblur::test
