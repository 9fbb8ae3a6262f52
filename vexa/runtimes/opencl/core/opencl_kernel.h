// The host side of a GPU kernel. An operator keeps one `OpenclKernel` for each kernel that it
// launches, and says on every run what to build and how to launch it:
//
//   VEXA_RETURN_IF_ERROR(kernel_.Build(context, "softmax", "softmax",
//                                      BuildOptions(DT_FLOAT).DefineIf(use_log_, "USE_LOG")));
//   return kernel_.Run(context,
//                      {.gws = {blocks, width, height * batch},
//                       .tuning_key = Concat("softmax_opencl_kernel", batch, height, width,
//                       depth)},
//                      input, depth, output);
//
// Only what differs from the last run reaches the driver: the kernel is built again if its options
// have changed, and an argument is bound again if its value or its memory has. The device's side of
// these conventions is programs/common.h, and the layouts are in opencl_util.h.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/core/ops/op_context.h"
#include "vexa/runtimes/opencl/core/build_options.h"
#include "vexa/runtimes/opencl/core/device_kind.h"
#include "vexa/runtimes/opencl/core/opencl_util.h"

namespace vexa {

// Work items along each of one to three axes.
using WorkSize = std::vector<index_t>;

struct Launch {
  // The kernel gets these sizes as its first arguments. Where the device needs whole work groups
  // the grid is rounded up, and the kernel skips the surplus. An empty grid launches nothing.
  WorkSize gws;
  // The work group, unless a tuned one is stored. Three axes default to `Default3DLocalWS`.
  WorkSize lws = {};
  // Names this kernel on this shape. Without a key the launch bypasses the tuner and `lws` is
  // binding, as a kernel with local memory needs it to be.
  std::string tuning_key = {};
  // For a BUFFER_KERNEL, and only for one: the tensor whose buffer bounds its stores.
  const Tensor* output_buffer = nullptr;
};

// An argument that gives each work group so much local memory.
struct LocalMemory {
  index_t bytes;
};

// The arguments that follow the work sizes, in the kernel's order.
class KernelArgs {
 public:
  struct Value {
    enum Kind { kScalar, kMemory, kLocalMemory } kind;
    uint64_t bits;  // a scalar's 32 bits, a memory object's handle, or a byte count

    bool operator==(const Value&) const = default;
  };

  template <typename... Args>
  static KernelArgs Of(const Args&... args) {
    KernelArgs list;
    (list.Add(args), ...);
    return list;
  }

  // The tensor's image or buffer. Null adds nothing, as suits a parameter under `#ifdef BIAS`.
  void Add(const Tensor* tensor);
  // Any integer, bool or enumeration is an `int`.
  template <typename T>
  requires std::is_integral_v<T> || std::is_enum_v<T>
  void Add(T value) { values_.push_back({Value::kScalar, static_cast<uint32_t>(value)}); }
  void Add(float value);
  void Add(LocalMemory memory);
  void Add(const KernelArgs& more) {
    values_.insert(values_.end(), more.values_.begin(), more.values_.end());
  }
  // Each element in turn.
  template <typename T>
  void Add(const std::vector<T>& values) {
    for (const T& value : values) Add(value);
  }

  std::span<const Value> values() const { return values_; }

 private:
  std::vector<Value> values_;
};

class OpenclKernel {
 public:
  OpenclKernel();
  ~OpenclKernel();

  // Builds the kernel `name` of programs/<program>.cl. It adds the options for the out-of-range
  // check, the work groups and the kernel's symbol.
  VexaStatus Build(OpContext* context, std::string_view program, std::string_view name,
                   const BuildOptions& options);

  // Binds and enqueues, or in a fake warm-up only binds. The context's future, if it has one, then
  // stands for this launch and the operator's earlier ones. An access out of range, where that is
  // checked, is a VEXA_RUNTIME_ERROR.
  template <typename... Args>
  VexaStatus Run(OpContext* context, const Launch& launch, const Args&... args) {
    return RunWith(context, launch, KernelArgs::Of(args...));
  }
  VexaStatus RunWith(OpContext* context, const Launch& launch, const KernelArgs& args);

  // For choosing work groups, once the kernel is built.

  index_t max_work_group_size() const;  // at least 1
  index_t wave_size() const;            // on Adreno; 0 if the device does not tell
  GPUType gpu_type() const;
  index_t compute_units() const;
  index_t cache_size() const;  // bytes
  index_t cache_base() const;  // the same in units of 16 KiB, and at least 1
  // As many items along axis 1 as fit, then up to `cache_base` along axes 2 and 0.
  WorkSize Default3DLocalWS(const WorkSize& gws) const;

 private:
  struct Built;

  VexaStatus Enqueue(const Launch& launch, StatsFuture* future);

  std::unique_ptr<Built> built_;
};

// The type in which an image kernel handles values that it only moves: theirs, if that stays.
inline DataType CopyingType(const Tensor& input, const Tensor& output) {
  return input.dtype() == output.dtype() ? input.dtype() : DT_FLOAT;
}

// A tensor on the context's device for a result that only this run of the operator needs. Throws
// when memory runs out.
std::unique_ptr<Tensor> NewScratchTensor(OpContext* context, DataType dtype, MemoryType mem_type,
                                         const Shape& shape,
                                         BufferContentType content_type = IN_OUT_CHANNEL);

}  // namespace vexa
