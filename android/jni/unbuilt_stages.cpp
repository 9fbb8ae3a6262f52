// Entries whose bodies are still to come. Their captures fail, and deliver the reference frame.
#include "fusion/merge_mertens.h"
#include "support/check.h"

#define UNBUILT __attribute__((weak))

namespace qohdr {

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
