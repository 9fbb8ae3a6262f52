// Where a level of the reference shows texture and where it is flat.

// power = (level1 - level2 expanded)^2: the power of level 1's own detail, from 8-bit levels 1 and
// 2 of one pyramid. The expansion is not rounded.
kernel void kernel_level_detail_power(global const uchar* level1, global const uchar* level2,
                                      int level2_width, int level2_height, global float* power,
                                      int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  const float8 detail =
      load(level1, at) - pyramid_expand(level2, DEPTH_8U, level2_width, level2_height, at);
  store(power, at, detail * detail);
}

// With light and power the means over 5 x 5 pixels of `level1` and `power`, mirrored beyond the
// edge as by reflect(),
//   contrast = (power / (light + light_floor)^2 / textured_from^2)^2,
//   flat = 1 / (1 + contrast),
//   shadow = 1 - clamp((light - shadows_end) / (mid_tones - shadows_end), 0, 1),
//   gain = 255 * (1 - (1 - flat_gain) * flat * shadow).
kernel void kernel_flat_shadow_gain(global const uchar* level1, global const float* power,
                                    float light_floor, float textured_from, float flat_gain,
                                    float shadows_end, float mid_tones, global uchar* gain,
                                    int width, int height) {
  const Span at = this_span(width, height);
  if (outside(at)) return;
  float8 light = 0.0f, mean_power = 0.0f;
  for (int dy = -2; dy <= 2; ++dy) {
#pragma unroll
    for (int dx = -2; dx <= 2; ++dx) {
      const Span near = shifted(at, dx, dy);
      light += load_reflected(level1, near);
      mean_power += load_reflected(power, near);
    }
  }
  light /= 25.0f;
  mean_power /= 25.0f;
  const float8 floored = light + light_floor;
  float8 contrast = mean_power / (floored * floored) / (textured_from * textured_from);
  contrast *= contrast;
  const float8 flat = 1.0f / (contrast + 1.0f);
  const float8 shadow = 1.0f - clamp((light - shadows_end) / (mid_tones - shadows_end), 0.0f, 1.0f);
  store(gain, at, 255.0f * (1.0f - (1.0f - flat_gain) * flat * shadow));
}
