// Activation and bias on the calling thread.
#include "vexa/ops/delegator/activation.h"
#include "vexa/ops/delegator/bias_add.h"

namespace vexa::ops::ref {
namespace {

class Activation : public delegator::Activation {
 public:
  using delegator::Activation::Activation;

 private:
  // The whole range goes to the inherited Activate in one call, with no split among threads.
  void DoCompute(OpContext*, const float* input, float* output, index_t count) override {
    Activate(input, output, count);
  }
};

class BiasAdd : public delegator::BiasAdd {
  // The base class supplies the work on a row as a callback. Here it runs once per row, in rising
  // order, and has finished for all rows on return, so the borrowed callable is not kept.
  void ForEachRow(OpContext*, index_t rows, FunctionRef<void(index_t)> add) override {
    for (index_t row = 0; row < rows; ++row) add(row);
  }
};

}  // namespace

void RegisterActivationDelegator(OpDelegatorRegistry* registry) {
  registry->Register<Activation, delegator::ActivationParam>({Activation::kName, ImplType::REF});
}

void RegisterBiasAddDelegator(OpDelegatorRegistry* registry) {
  registry->Register<BiasAdd>({BiasAdd::kName, ImplType::REF});
}

}  // namespace vexa::ops::ref
