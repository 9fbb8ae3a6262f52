// Entries whose bodies are still to come. Their captures fail, and deliver the reference frame.
#include "align/local_align.h"
#include "fusion/merge_mertens.h"
#include "support/check.h"

#define UNBUILT __attribute__((weak))

namespace qohdr {

using Mats = const std::vector<cv::Mat>&;
using Images = const SharedImages&;

UNBUILT std::vector<FlowPair> localAlign::process(Mats, Mats, Images, Images, int, bool&) const {
  QO_FAIL("unbuilt");
}

UNBUILT std::vector<FlowPair> localAlign::process(Mats, Mats, Images, Images, int, bool&,
                                                  int&) const {
  QO_FAIL("unbuilt");
}

UNBUILT void localAlign::process_flash(Mats, Mats, Images, Images, int) const {
  QO_FAIL("unbuilt");
}

UNBUILT void localAlign::process_ll_v2(Mats, Mats, Images, Images, int, bool&) const {
  QO_FAIL("unbuilt");
}

UNBUILT SharedImage MyMergeMertens::process_0mm(FusionInput, HDRData&, cv::Mat&) const {
  QO_FAIL("unbuilt");
}

UNBUILT SharedImage MyMergeMertens::process_selfie(FusionInput, HDRData&, cv::Mat&) const {
  QO_FAIL("unbuilt");
}

UNBUILT SharedImage MyMergeMertens::process_v2(FusionInput, HDRData&, cv::Mat&) const {
  QO_FAIL("unbuilt");
}

UNBUILT SharedImage MyMergeMertens::process_ll(FusionInput, cv::Mat&) const { QO_FAIL("unbuilt"); }

UNBUILT SharedImage MyMergeMertens::process_ll_v2(FusionInput, cv::Mat&) const {
  QO_FAIL("unbuilt");
}

}  // namespace qohdr
