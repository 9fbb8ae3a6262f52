// The chroma of the fused picture. Colour comes from the reference and the brighter frames, rated
// by the half-float table `lut`. The darker frames, rated by `donor_lut`, step in where those have
// a clipped channel. Every frame's saturation is carried over to the level of the fused luma
// `src_y`, which is half float, of the chroma's size or of the frames' full size; a full-size one
// is reduced as the frames' luma was before their levels are compared.
#pragma once

#include <optional>

#include "gpu/cl_image.h"

namespace qohdr {

// The frames, darkest first.
struct ChromaSources {
  SharedImages uv;        // CV_8UC2
  SharedImages y_resize;  // their 8-bit luma at the size of the chroma
  SharedImages masks;     // 8-bit, of any size; a frame whose mask is null or missing is trusted
};

// How the frames are merged. The fusion chooses it for each pipeline.
struct ChromaMerge {
  float knee;    // the level of a frame's brightest channel from which it counts as clipped
  float follow;  // the part of a frame's change in luma that its chroma follows, 0 to 1
  // The same for a donor, a frame before the reference, where it stands in for the reference's
  // clipped colour; `follow` if not given.
  std::optional<float> donor_follow = std::nullopt;
  int reference;
  const ClImage* ev0 = nullptr;  // the reference's full-size 8-bit luma, which shows clipped
                                 // pixels that `y_resize` has blurred away; may be null or empty
  bool rolls_off = false;        // the finest-level step rolled off the highlights of `src_y`
  bool weighs_lifted_noise = false;  // a lifted frame other than the reference counts less, as its
                                     // noise is lifted with its colour
  // Beside a dark edge, a donor's pixel nearly as bright as a clipped neighbour counts as clipped
  // as that neighbour, since the edge's blur and bloom mix the clipped colour, paled, into it.
  bool clips_beside_clipped = false;
  float dark_saturation = 1;
  float middle_saturation = 1;
  float bright_saturation = 1;
  float bright_frame_priority = 1;    // the weight of the frames after the reference
  const ClImage* portrait = nullptr;  // 8-bit, of any size: where the reference keeps its colour
  float portrait_keep = 0;            // how much of it, 0 to 1
};

// Up to four frames into `ret_uv`: `lut` rates the reference and the frames after it, `donor_lut`
// those before it.
void merge_chroma(const ChromaSources& frames, const ClImage& lut, const ClImage& donor_lut,
                  const ClImage& src_y, const ChromaMerge& how, ClImage& ret_uv);

// Where the darkest frame `darkest_y` is burnt out and the table `lut_new` rejects `y4` (8-bit, of
// the size of `darkest_y`), the colour of `ret_uv` becomes that of `src_new_uv`.
void replace_burnt_chroma(ClImage& ret_uv, const ClImage& src_new_uv, const SharedImage& darkest_y,
                          const ClImage& y4, const ClImage& lut_new);

}  // namespace qohdr
