// Buffers are planned as mere descriptions, which may still grow, and get their memory at the end.
#include "vexa/core/net/memory_planner.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <unordered_map>

namespace vexa {
namespace {

using Operators = std::span<const std::unique_ptr<Operation>>;

constexpr size_t kPinned = std::numeric_limits<size_t>::max();

// The life of one tensor's memory, which the tensors that are computed in place of it share.
struct TensorRefInfo {
  Tensor* tensor = nullptr;  // null for a model input, whose memory is the flow's
  size_t last_use = 0;       // an operator's index
  Buffer* buffer = nullptr;  // once planned
};

// Whether neither is larger along one axis and smaller along another.
bool Comparable(const Shape& a, const Shape& b) {
  VEXA_CHECK(a.size() == b.size());
  return std::ranges::equal(a, b, std::less_equal()) ||
         std::ranges::equal(a, b, std::greater_equal());
}

class MemoryPlanner {
 public:
  MemoryPlanner(Operators operators, const std::set<std::string>& model_outputs)
      : operators_(operators) {
    std::set<const Tensor*> read;
    for (const auto& op : operators_) read.insert(op->Inputs().begin(), op->Inputs().end());
    for (size_t index = 0; index < operators_.size(); ++index) {
      const Operation& op = *operators_[index];
      for (const Tensor* input : op.Inputs()) Use(RefOf(input), index);
      for (size_t i = 0; i < op.OutputSize(); ++i) {
        Tensor* output = op.Output(i);
        const bool pinned = model_outputs.contains(output->name()) || !read.contains(output);
        if (pinned) VEXA_VLOG(2) << "tensor " << output->name() << " is model's output";
        Use(RefOfOutput(op, i), pinned ? kPinned : index);
      }
    }
  }

  // Outputs come first, so that no operator writes over its own input.
  void Plan() {
    for (size_t index = 0; index < operators_.size(); ++index) {
      const Operation& op = *operators_[index];
      const OperatorDef& def = op.debug_def();
      VEXA_VLOG(2) << "Operator " << def.name() << "<" << def.device_type() << ", " << def.type()
                   << ">";
      for (Tensor* output : op.Outputs()) {
        PlanOutput(output);
        output->SetDataFormat(OpDataFormat(def));
      }
      for (const Tensor* input : op.Inputs()) ReleaseAfter(index, *input);
    }
  }

  void ReallyAllocateBuffer() {
    for (const TensorRefInfo& ref : refs_) {
      if (ref.buffer == nullptr) continue;
      if (ref.buffer->memory() == nullptr) {
        *ref.buffer = ref.tensor->runtime()->ObtainBuffer(*ref.buffer, RENT_SHARE);
        VEXA_VLOG(3) << "ReallyAllocateBuffer, allocate: " << ref.buffer->memory()
                     << ", buffer dim is: " << MakeString(ref.buffer->dims)
                     << ", the buffer is: " << ref.buffer;
      }
      Runtime::SetBufferToTensor(*ref.buffer, ref.tensor);
    }
  }

 private:
  static void Use(TensorRefInfo& ref, size_t index) {
    ref.last_use = std::max(ref.last_use, index);
  }

  // A tensor that is first met as an input is a weight or a model input, and is never planned.
  TensorRefInfo& RefOf(const Tensor* tensor, Tensor* owner = nullptr) {
    TensorRefInfo*& ref = tensor_refs_[tensor];
    if (ref == nullptr) ref = &refs_.emplace_back(TensorRefInfo{owner});
    return *ref;
  }

  TensorRefInfo& RefOfOutput(const Operation& op, size_t output_index) {
    Tensor* output = op.Output(output_index);
    if (const int source = op.InPlaceInputIndex(output_index); source >= 0) {
      tensor_refs_.try_emplace(output, &RefOf(op.Input(source)));
    }
    return RefOf(output, output->is_weight() ? nullptr : output);
  }

  void PlanOutput(Tensor* output) {
    TensorRefInfo& ref = RefOf(output);
    if (ref.tensor == nullptr || ref.buffer != nullptr) {
      if (ref.tensor != nullptr) {
        VEXA_VLOG(2) << "tensor " << output->name() << " reuse the " << ref.tensor->name();
      }
      return;
    }
    ref.buffer = TakeBuffer(output->runtime()->DescribeBuffer(*output));
    VEXA_VLOG(3) << "tensor name: " << output->name()
                 << ", tensor shape: " << MakeString(output->shape())
                 << ", buffer shape: " << MakeString(ref.buffer->dims)
                 << ", set ptr: " << ref.buffer;
  }

  // The smallest free buffer that is large enough; else the largest, grown; else a new one.
  Buffer* TakeBuffer(const MemInfo& wanted) {
    const auto misfit = [&](const Buffer* buffer) {
      const index_t excess = buffer->size() - wanted.size();
      return std::pair(excess < 0, std::abs(excess));
    };
    Buffer* best = nullptr;
    for (Buffer* candidate : free_buffers_) {
      const bool usable = candidate->mem_type == wanted.mem_type &&
                          candidate->data_type == wanted.data_type &&
                          Comparable(candidate->dims, wanted.dims);
      if (usable && (best == nullptr || misfit(candidate) < misfit(best))) best = candidate;
    }
    if (best == nullptr) return &buffers_.emplace_back(wanted);
    std::erase(free_buffers_, best);
    if (best->size() < wanted.size()) best->SetDims(wanted.dims);
    return best;
  }

  void ReleaseAfter(size_t index, const Tensor& input) {
    TensorRefInfo& ref = RefOf(&input);
    if (ref.buffer == nullptr) {
      if (!input.is_weight()) VEXA_VLOG(3) << "find a model input: " << input.name();
    } else if (ref.last_use == index && std::ranges::count(free_buffers_, ref.buffer) == 0) {
      free_buffers_.push_back(ref.buffer);
    }
  }

  Operators operators_;
  std::deque<TensorRefInfo> refs_;
  std::unordered_map<const Tensor*, TensorRefInfo*> tensor_refs_;
  std::deque<Buffer> buffers_;
  std::vector<Buffer*> free_buffers_;  // oldest first
};

}  // namespace

VexaStatus AllocateTensorMemory(Operators operators, const std::set<std::string>& model_outputs) {
  return CatchAsStatus([&] {
    MemoryPlanner planner(operators, model_outputs);
    planner.Plan();
    planner.ReallyAllocateBuffer();
    return VEXA_SUCCESS;
  });
}

}  // namespace vexa
