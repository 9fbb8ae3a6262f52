/*
 * Converts a tensor element by element, with the source type fixed by the registered class and the
 * target type chosen at run time. Run sizes the output and picks a conversion step by the output's
 * dtype. Convert then applies that step to each element and narrows the result to the stored type.
 */
#include "platform/arm_arithmetic.h"
#include "vexa/core/registry/ops_registry.h"

namespace vexa::ops {
namespace {

// Converts to the type of the output tensor. An integer is first truncated to 32 bits with
// saturation, and a narrower one then takes the low bits of that.
template <typename Source>
class CastOp : public Operation {
 public:
  using Operation::Operation;

  VexaStatus Run(OpContext*) override {
    const Tensor* input = Input(0);
    Tensor* output = Output(0);
    VEXA_RETURN_IF_ERROR(output->ResizeLike(input));
    switch (output->dtype()) {
      case DT_FLOAT:
        return Convert<float>(ToFloat);
      case DT_FLOAT16:
        return Convert<half>(ToFloat);
      // Half precision kept as raw 16-bit patterns, so the bits are computed here instead of by a
      // cast to uint16_t.
      case DT_HALF:
        return Convert<uint16_t>([](Source value) { return FloatToHalf(ToFloat(value)); });
      case DT_INT32:
        return Convert<int32_t>(ToInt);
      case DT_RESERVED_9:
        return Convert<int16_t>(ToInt);
      case DT_UINT8:
        return Convert<uint8_t>(ToInt);
      case DT_INVALID:
        VEXA_REFUSE("Invalid type");
      default:
        VEXA_REFUSE("Unknown type: ", output->dtype());
    }
  }

 private:
  static float ToFloat(Source value) { return static_cast<float>(value); }

  static int32_t ToInt(Source value) {
    // Integers skip the detour through float, which would lose low bits: 16777217 would become
    // 16777216.
    if constexpr (std::is_integral_v<Source>) {
      return value;
    } else {
      return platform::arm_cast<int32_t>(ToFloat(value));
    }
  }

  template <typename Target, typename Step>
  VexaStatus Convert(const Step& step) const {
    const Source* in = Input(0)->template data<Source>();
    // The cast does the narrowing: an int32_t of 300 becomes 44 as uint8_t, and -1 becomes 255.
    std::transform(in, in + Input(0)->size(), Output(0)->template mutable_data<Target>(),
                   [&](Source value) { return static_cast<Target>(step(value)); });
    return VEXA_SUCCESS;
  }
};

}  // namespace

void RegisterCast(OpRegistry* registry) {
  registry->Register<CastOp<float>>("Cast");
  registry->Register<CastOp<int32_t>>("Cast", RT_CPU, DT_INT32);
  registry->Register<CastOp<half>>("Cast", RT_CPU, DT_FLOAT16);
}

}  // namespace vexa::ops
