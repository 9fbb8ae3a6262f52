// Activation and bias on the thread pool. The compiler vectorises their loops.
#include "vexa/ops/delegator/activation.h"
#include "vexa/ops/delegator/bias_add.h"

namespace vexa::ops::arm {
namespace {

class Activation : public delegator::Activation {
 public:
  using delegator::Activation::Activation;

 private:
  void DoCompute(OpContext* context, const float* input, float* output, index_t count) override {
    // Sixteen floats take 64 bytes, a common cache line, so parts in steps of this size keep
    // threads from sharing lines of an aligned output.
    constexpr index_t kCacheLineFloats = 16;
    context->thread_pool()->Compute1D(
        [&](utils::Range part) {
          // `part.end` is exclusive: a part from 16 to 32 handles sixteen values.
          Activate(input + part.start, output + part.start, part.end - part.start);
        },
        {0, count, kCacheLineFloats});
  }
};

class BiasAdd : public delegator::BiasAdd {
  // `add` runs on several threads at once, so calls for different rows must not write to the same
  // values.
  void ForEachRow(OpContext* context, index_t rows, FunctionRef<void(index_t)> add) override {
    context->thread_pool()->ParallelFor(rows, add);
  }
};

}  // namespace

void RegisterActivationDelegator(OpDelegatorRegistry* registry) {
  registry->Register<Activation, delegator::ActivationParam>({Activation::kName});
}

void RegisterBiasAddDelegator(OpDelegatorRegistry* registry) {
  registry->Register<BiasAdd>({BiasAdd::kName});
}

}  // namespace vexa::ops::arm
