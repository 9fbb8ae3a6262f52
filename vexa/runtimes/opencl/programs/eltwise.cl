// The operation ELTWISE_TYPE of an image and a second operand, or with SWAPPED of the two in the
// other order. The INPUT_ macros say how the second is broadcast. A work item makes one pixel:
// (channel block, x, row).

// The codes of EltwiseType.
enum {
  SUM,
  SUB,
  PROD,
  DIV,
  LEAST,
  GREATEST,
  NEG,
  ABS,
  SQR_DIFF,
  POW,
  EQUAL,
  FLOOR_DIV,
  CLIP,
  SIGN,
  NOT_EQUAL = 15
};

// `coeff` holds the weights of a sum, or the bounds of a clip.
INLINE float4 combine(int type, float4 a, float4 b, float2 coeff) {
  switch (type) {
    case SUM:
      return coeff.x * a + coeff.y * b;
    case SUB:
      return a - b;
    case PROD:
      return a * b;
    case DIV:
      return a / b;
    case LEAST:
      return fmin(a, b);
    case GREATEST:
      return fmax(a, b);
    case NEG:
      return -a;
    case ABS:
      return fabs(a);
    case SQR_DIFF:
      return (a - b) * (a - b);
    case POW:
      return pow(a, b);
    case EQUAL:
      return select((float4)0.f, (float4)1.f, a == b);
    case FLOOR_DIV:
      return floor(a / b);
    case CLIP:
      return clamp(a, coeff.x, coeff.y);
    case SIGN:
      return sign(a);
    default:  // NOT_EQUAL
      return select((float4)0.f, (float4)1.f, a != b);
  }
}

kernel void eltwise(IMAGE_KERNEL_3D, read_only image2d_t input0,
#ifdef INPUT_SCALAR
                    float scalar,
#else
                    read_only image2d_t input1,
#endif
                    int height, int width, int channels,
#ifdef COEFF_SUM
                    float coeff0, float coeff1,
#endif
                    write_only image2d_t output) {
  if (SURPLUS_3D) return;
  const int block = get_global_id(0);
  const int x = get_global_id(1);
  const int row = get_global_id(2);

  const float4 first = read_pixel(input0, block * width + x, row);
#if defined(INPUT_SCALAR)
  const float4 second = scalar;
#elif defined(INPUT_VECTOR)
  const float4 second = read_pixel(input1, block, 0);
#elif defined(INPUT_BATCH_VECTOR)
  const float4 second = read_pixel(input1, block, row / height);
#elif defined(INPUT_TENSOR_BC_CHAN)
  const float4 second = read_pixel(input1, x, row).xxxx;
#else
  const float4 second = read_pixel(input1, block * width + x, row);
#endif

#ifdef COEFF_SUM
  const float2 coeff = (float2)(coeff0, coeff1);
#else
  const float2 coeff = 1.f;
#endif
#ifdef SWAPPED
  float4 result = combine(ELTWISE_TYPE, second, first, coeff);
#else
  float4 result = combine(ELTWISE_TYPE, first, second, coeff);
#endif
#ifdef NOT_DIVISIBLE_FOUR
  result = first_lanes(result, channels - 4 * block, 0.f);  // 0 / 0 must not stay in the padding
#endif
  WRITE_PIXEL(output, block * width + x, row, result);
}
