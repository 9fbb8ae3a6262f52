// One step of a long short-term memory cell. A work item makes four hidden units of one batch
// entry: (unit / 4, entry).
//
// The weight has a row for each feature: the input's, then the previous output's. Its columns, and
// the bias, hold all units of one gate after the other, in this order.
enum { kInputGate, kCandidate, kForgetGate, kOutputGate, kGateCount };

INLINE float4 sigmoid(float4 x) { return 1.f / (1.f + exp(fmin(-x, 80.f))); }
INLINE float4 safe_tanh(float4 x) { return tanh(clamp(x, -10.f, 10.f)); }

// Adds `count` features, whose weights start at `first_row`, to the gates of this work item.
INLINE void add_features(float4* gates, read_only image2d_t features, int count,
                         read_only image2d_t weight, int first_row, int unit_blocks) {
  for (int k = 0; k < count; k += 4) {
    const float4 pixel = read_pixel(features, k / 4, get_global_id(1));
    for (int i = 0; i < min(4, count - k); ++i) {
      for (int gate = 0; gate < kGateCount; ++gate) {
        gates[gate] += lane(pixel, i) *
                       read_pixel(weight, gate * unit_blocks + get_global_id(0), first_row + k + i);
      }
    }
  }
}

kernel void lstmcell(IMAGE_KERNEL_2D, read_only image2d_t input, read_only image2d_t pre_output,
                     read_only image2d_t weight, read_only image2d_t bias,
                     read_only image2d_t pre_cell, float forget_bias, int width, int hidden_units,
                     write_only image2d_t cell, write_only image2d_t output) {
  if (SURPLUS_2D) return;
  const int block = get_global_id(0), unit_blocks = global_size0;
  const int entry = get_global_id(1);

  float4 gates[kGateCount];
  for (int gate = 0; gate < kGateCount; ++gate) {
    gates[gate] = read_pixel(bias, gate * unit_blocks + block, 0);
  }
  add_features(gates, input, width, weight, 0, unit_blocks);
  add_features(gates, pre_output, hidden_units, weight, width, unit_blocks);

  const float4 state =
      sigmoid(gates[kForgetGate] + forget_bias) * read_pixel(pre_cell, block, entry) +
      sigmoid(gates[kInputGate]) * safe_tanh(gates[kCandidate]);
  WRITE_PIXEL(cell, block, entry, state);
  WRITE_PIXEL(output, block, entry, sigmoid(gates[kOutputGate]) * safe_tanh(state));
}
