// Changes to a model that still parse, and mostly still reach an operator.
#include <algorithm>

#include "tests/fuzz/awkward_values.h"
#include "tests/fuzz/targets/engine_graph.h"
#include "vexa/core/enums.h"

namespace fuzz {
namespace {

using namespace vexa;

// The operators of all seeds.
const std::vector<OperatorDef>& known_operators() {
  // Built on the first call and kept, since it parses every seed. References into it stay valid
  // for the whole process.
  static const std::vector<OperatorDef> operators = [] {
    std::vector<OperatorDef> all;
    for (const Seed& seed : seeds()) {
      const EngineInput input = EngineInput::parse(seed.bytes).value();
      for (const NetDef& net : input.model.net_def()) {
        all.insert(all.end(), net.op().begin(), net.op().end());
      }
    }
    return all;
  }();
  return operators;
}

// Makes a change to one graph of the model, in place. It holds references into the EngineInput,
// which must outlive it, and draws every choice from the same Random, so equal inputs and seeds
// give equal changes. Lists that may be empty go through pick, because any_of needs an element.
class Mutator {
 public:
  Mutator(EngineInput& input, Random& random)
      : weights_(input.weights),
        net_(pick(*input.model.mutable_net_def(), random)),
        random_(random) {}

  void change_something() {
    // Repeated entries are weights: an argument is changed directly in 3 of 10 draws, and an input
    // in 2 of 10.
    static constexpr void (Mutator::*kChanges[])() = {
        &Mutator::change_argument, &Mutator::change_argument, &Mutator::change_argument,
        &Mutator::borrow_argument, &Mutator::change_input,    &Mutator::change_input,
        &Mutator::change_weight,   &Mutator::change_value,    &Mutator::change_wiring,
        &Mutator::change_graph};
    (this->*any_of(kChanges, random_))();
  }

 private:
  // An element, which is added if there is none.
  template <typename T>
  static T& pick(google::protobuf::RepeatedPtrField<T>& list, Random& random) {
    return list.empty() ? *list.Add() : any_of(list, random);
  }
  // In a graph without operators this adds an empty one.
  OperatorDef& some_op() { return pick(*net_.mutable_op(), random_); }
  bool one_in(int count) { return below(count, random_) == 0; }
  int64_t awkward(int64_t old) { return awkward_integer(old, random_); }
  // DataType_ARRAYSIZE is one more than the largest value, so a number that the enum leaves out
  // can come up too.
  DataType some_type() { return static_cast<DataType>(below(DataType_ARRAYSIZE, random_)); }

  int some_format() {
    using enum DataFormat;
    static constexpr DataFormat kFormats[] = {NONE, NHWC, NCHW, OIHW, AUTO, DataFormat{7}};
    return static_cast<int>(any_of(kFormats, random_));
  }

  // The name of a weight in a third of the draws if there are weights, otherwise a name that some
  // operator reads or writes. An operator without such names gets an empty one.
  std::string some_tensor() {
    if (!net_.tensors().empty() && one_in(3)) return any_of(net_.tensors(), random_).name();
    OperatorDef& op = some_op();
    return pick(one_in(2) ? *op.mutable_input() : *op.mutable_output(), random_);
  }

  template <typename T>
  void change_list(google::protobuf::RepeatedField<T>& list) {
    if (list.empty() || one_in(8)) {
      list.Add(static_cast<T>(below(4, random_)));
    } else if (one_in(8)) {
      // The new size is below the old one, so at least one element goes, and perhaps all.
      list.Truncate(below(list.size(), random_));
    } else {
      T& value = any_of(list, random_);
      if constexpr (std::is_integral_v<T>) {
        value = static_cast<T>(awkward(value));
      } else {
        value = awkward_float(value, random_);
      }
      // Now and then all elements become equal: if the 5 in {3, 4, 5} became -1, the list is {-1,
      // -1, -1}.
      if (one_in(6)) std::fill(list.begin(), list.end(), T{value});
    }
  }

  void change_argument() {
    OperatorDef& op = some_op();
    if (op.arg().empty()) return borrow_argument();
    Argument& arg = any_of(*op.mutable_arg(), random_);
    // Only the kinds of value that the argument already has are changed, so its reader still finds
    // what it looks for.
    if (arg.has_i()) arg.set_i(awkward(arg.i()));
    if (arg.has_f()) arg.set_f(awkward_float(arg.f(), random_));
    if (!arg.ints().empty()) change_list(*arg.mutable_ints());
    if (!arg.floats().empty()) change_list(*arg.mutable_floats());
    // May remove another argument than the one just changed.
    if (one_in(12)) op.mutable_arg()->DeleteSubrange(below(op.arg_size(), random_), 1);
  }

  void borrow_argument() {
    const OperatorDef& lender = any_of(known_operators(), random_);
    // Added without a look at the names that are there, so an argument can occur twice. One in ten
    // goes to the graph itself instead of an operator.
    Argument& arg = one_in(10) ? *net_.add_arg() : *some_op().add_arg();
    if (lender.arg().empty() || one_in(2)) {
      static constexpr const char* kGeneral[] = {"T", "has_data_format", "data_format",
                                                 "framework_type", "quantize_flag"};
      arg.set_name(any_of(kGeneral, random_));
      arg.set_i(one_in(2) ? some_format() : some_type());
    } else {
      arg = any_of(lender.arg(), random_);
    }
  }

  void change_input() {
    InputOutputInfo& info =
        pick(one_in(8) ? *net_.mutable_output_info() : *net_.mutable_input_info(), random_);
    if (one_in(12)) return info.set_data_type(some_type());
    if (one_in(6)) return info.set_data_format(some_format());
    change_list(*info.mutable_dims());
  }

  // With a new shape it moves to the end of the weights, where the sanitizer sees an overrun.
  void change_weight() {
    constexpr double kMaxElements = 512;
    if (net_.tensors().empty()) return;
    ConstTensor& weight = any_of(*net_.mutable_tensors(), random_);
    if (one_in(10)) return weight.set_offset(awkward(weight.offset()));
    if (one_in(10)) weight.set_quantized(true);
    one_in(5) ? weight.set_data_type(some_type()) : change_list(*weight.mutable_dims());
    // A double, because a product of awkward extents can exceed int64_t, whose overflow is
    // undefined.
    double count = 1;
    for (const int64_t extent : weight.dims()) count *= static_cast<double>(extent);
    // Written as a negation so that NaN is refused too, as infinity times 0 would give. The
    // changed dims stay, with the old place and size.
    if (!(count >= 0 && count <= kMaxElements)) return;
    weight.set_data_size(static_cast<int64_t>(count));
    // Must be read before the weights grow. Dims of {2, 3, 4} on 100 bytes of weights give offset
    // 100, size 24 and 196 bytes in the end; the new bytes are zeros.
    weight.set_offset(std::ssize(weights_));
    weights_.resize(weights_.size() + 4 * weight.data_size());
  }

  // Mostly one of the first values of a weight, since the small weights are sizes and indices.
  void change_value() {
    const uint64_t start = net_.tensors().empty() ? 0 : any_of(net_.tensors(), random_).offset();
    // The offset may be negative or huge after change_weight, so the sum is unsigned and reduced
    // to the weights. The 1 keeps the divisor from being 0 when there are none. A weight at 40
    // gives 40, 44, 48 or 52.
    put_awkward_word(weights_, (start + 4 * below(4, random_)) % (weights_.size() + 1), random_);
  }

  void change_wiring() {
    const std::string tensor = some_tensor();
    OperatorDef& op = some_op();
    auto& names = one_in(4) ? *op.mutable_output() : *op.mutable_input();
    if (!names.empty() && one_in(4)) return names.RemoveLast();
    (one_in(2) ? *names.Add() : pick(names, random_)) = tensor;
  }

  // A further operator reads the result of the last.
  void append_operator() {
    OperatorDef op = any_of(known_operators(), random_);
    InputOutputInfo& result = pick(*net_.mutable_output_info(), random_);
    for (std::string& input : *op.mutable_input()) input = some_tensor();
    // Comes after the loop, which would overwrite it. It needs a first input and a first output,
    // which every operator of the seeds has.
    op.set_input(0, result.name());
    op.set_output(0, result.name() + "'");
    op.set_name(op.output(0));
    // The graph now asks for the new operator's result, as "out'" after "out", so the operator is
    // not left without a reader.
    result.set_name(op.output(0));
    *net_.add_op() = op;
  }

  void change_graph() {
    // Of the nine draws, two change an output shape and two, 7 and 8, append an operator.
    switch (below(9, random_)) {
      case 0:
        return some_op().set_type(any_of(known_operators(), random_).type());
      case 1:
        return some_op().add_output_type(some_type());
      case 2:
        return one_in(2) ? net_.set_data_type(some_type()) : net_.set_infer_order(awkward(0));
      case 3:
        return one_in(2) ? net_.set_data_offset(awkward(0)) : net_.set_data_size(awkward(0));
      case 4:
        return pick(*net_.mutable_output_info(), random_).set_name(some_tensor());
      case 5:
      case 6:
        return change_list(*pick(*some_op().mutable_output_shape(), random_).mutable_dims());
      default:
        return append_operator();
    }
  }

  Bytes& weights_;
  NetDef& net_;
  Random& random_;
};

}  // namespace

void mutate(Bytes& bytes, Random& random) {
  std::optional<EngineInput> input = EngineInput::parse(bytes);
  // Bytes that do not parse stay as they are.
  if (!input) return;
  Mutator(*input, random).change_something();
  bytes = input->serialized();
}

}  // namespace fuzz
