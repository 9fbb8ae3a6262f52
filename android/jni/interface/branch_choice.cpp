/*
 * Picks the branch that runs a capture from its type, frame count, product and driver; the tests
 * run in a fixed order and the first match wins.
 */
#include "interface/branch_choice.h"

#include <strings.h>

namespace qohdr {

Branch choose_branch(const HDRMetaData& meta, int frame_count, const std::string& product,
                     Driver driver) {
  const int type = meta.config.hdr_type;
  if (type == QOAI_HDR_FLASH) return hdrImplement_flash;
  if (type == QOAI_HDR_BOKEH || type == QOAI_HDR_SR) return hdrImplement_bokeh;

  const bool uses_v2 =
      strcasecmp(product.c_str(), "tqr") == 0 || strcasecmp(product.c_str(), "tarqi") == 0;
  const bool is_selfie = driver == Driver::kPlain && meta.is_selfie();
  // Ahead of the low-light and selfie tests, so four frames on these products take this branch
  // whichever of those applies.
  if (uses_v2 && frame_count == 4) return hdrImplement_ll_v2;

  if (type == QOAI_HDR_LOWLIGHT) {
    if (is_selfie) return hdrImplement_selfie;
    return driver == Driver::kPlain && frame_count == 4 ? hdrImplement_ll_v2 : hdrImplement_ll;
  }
  if (uses_v2) return hdrImplement_v2;
  return is_selfie ? hdrImplement_selfie : hdrImplement;
}

}  // namespace qohdr
