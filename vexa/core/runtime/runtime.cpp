/*
 * Supplies a runtime's default ways of sizing, renting and mapping tensor memory, and tracks which
 * engines still need the shared intermediate blocks. DescribeBuffer turns a tensor's shape and
 * type into a MemInfo, a memory manager provides the block, and SetBufferToTensor attaches it;
 * slices skip the manager and borrow a parent's block. An engine's intermediate memory is CREATED,
 * STABLE once it has run, then RELEASED, after which it may be created again.
 */
#include "vexa/core/runtime/runtime.h"

#include <algorithm>

#include "vexa/core/ops/op_context.h"

namespace vexa {

VexaStatus Runtime::Init(const EngineSettings&, MemoryType) { return VEXA_SUCCESS; }

VexaStatus Runtime::BeforeRun(const EngineSettings&) { return VEXA_SUCCESS; }

DataType Runtime::GetComputeDataType(const NetDef&, const ConstTensor& tensor) const {
  return tensor.data_type();
}

Shape Runtime::ComputeBufDimFromTensorShape(MemoryType, const Shape& shape, BufferContentType,
                                            uint32_t) const {
  // The default layout has one dimension: {2, 3, 4} becomes {24}. The floor of 1 keeps a shape
  // without elements from asking for an empty block.
  return {std::max<index_t>(ElementCount(shape), 1)};
}

bool Runtime::CanReuseBuffer(const Buffer& buffer, const Shape& shape, BufferContentType,
                             uint32_t) {
  const index_t bytes = ElementCount(shape) * GetEnumTypeSize(buffer.data_type);
  // A slice may grow only to its own byte limit, since the rest of the block is not its to use.
  // For DT_FLOAT, {2, 3} needs 24 bytes.
  if (buffer.slice_bytes()) return bytes <= *buffer.slice_bytes();
  const Shape real_shape =
      GetMemoryManagerByMemType(buffer.mem_type)->GetMemoryRealSize(buffer.memory());
  VEXA_CHECK(real_shape.size() == 1, "Only support dim 1");
  return bytes <= real_shape[0];
}

VexaStatus Runtime::MapBuffer(Buffer* buffer, bool) {
  // The offset makes a slice's host pointer start at its own bytes, not at the start of the block.
  buffer->SetData(buffer->memory<std::byte>() + buffer->offset());
  return VEXA_SUCCESS;
}

VexaStatus Runtime::UnMapBuffer(Buffer*) { return VEXA_SUCCESS; }

Buffer Runtime::ObtainBuffer(const MemInfo& info, BufRentType rent_type) {
  VEXA_CHECK(rent_type != BufRentType::RENT_SLICE, "you can't obtain a slice buffer");
  MemoryManager* manager = GetMemoryManagerByMemType(info.mem_type);
  void* memory = nullptr;
  VEXA_THROW_IF_ERROR(manager->ObtainMemory(info, rent_type, &memory));
  return Buffer(info, memory);
}

void Runtime::ReleaseBuffer(const Buffer& buffer, BufRentType rent_type) {
  VEXA_CHECK(rent_type != BufRentType::RENT_SLICE, "you can't release a slice buffer");
  GetMemoryManagerByMemType(buffer.mem_type)->ReleaseMemory(buffer.memory(), rent_type);
}

void Runtime::ReleaseAllBuffer(BufRentType rent_type, bool del) {
  GetMemoryManagerByMemType(GetUsedMemoryType())->ReleaseAllMemory(rent_type, del);
  if (GetBaseMemoryType() != GetUsedMemoryType()) {
    GetMemoryManagerByMemType(GetBaseMemoryType())->ReleaseAllMemory(rent_type, del);
  }
}

MemInfo Runtime::DescribeBuffer(const Tensor& tensor) const {
  return DescribeBuffer(tensor, tensor.memory_type());
}

MemInfo Runtime::DescribeBuffer(const Tensor& tensor, MemoryType mem_type) const {
  return {mem_type, tensor.dtype(),
          ComputeBufDimFromTensorShape(mem_type, tensor.shape(), tensor.content_type(),
                                       tensor.content_param())};
}

VexaStatus Runtime::AllocateBufferForTensor(Tensor* tensor, BufRentType rent_type,
                                            const Buffer* slice_parent, index_t offset) {
  if (rent_type == RENT_SLICE) {
    GiveSlice(tensor, slice_parent, offset);
    return VEXA_SUCCESS;
  }
  const MemInfo info = DescribeBuffer(*tensor);
  MemoryManager* manager = GetMemoryManagerByMemType(info.mem_type);
  void* memory = nullptr;
  VEXA_RETURN_IF_ERROR(manager->ObtainMemory(info, rent_type, &memory));
  // A call that succeeds without giving memory is a failure too. In both cases the tensor keeps
  // its old buffer, which is replaced only below.
  if (memory == nullptr) return VEXA_OUT_OF_RESOURCES;
  SetBufferToTensor(Buffer(info, memory), tensor);
  return VEXA_SUCCESS;
}

void Runtime::GiveSlice(Tensor* tensor, const Buffer* parent, index_t offset) const {
  VEXA_CHECK(parent != nullptr);
  // The check is relative to the parent, but the new slice's offset counts from the start of the
  // block: 16 bytes into a parent that starts at 64 gives 80.
  VEXA_REQUIRE(offset >= 0 && offset + tensor->raw_size() <= parent->bytes());
  SetBufferToTensor(Buffer::Slice(DescribeBuffer(*tensor, parent->mem_type), parent->memory(),
                                  parent->offset() + offset),
                    tensor);
}

void Runtime::SetBufferToTensor(Buffer buffer, Tensor* tensor) {
  // A new Buffer object is made, so tensors and mapping guards that share the old one keep it
  // unchanged.
  tensor->buffer_ = std::make_shared<Buffer>(std::move(buffer));
}

void Runtime::ReleaseTensorBuffer(Tensor* tensor, BufRentType rent_type) {
  // A slice has no block of its own to give back, so it is only detached; private memory is both
  // released and detached.
  if (rent_type != RENT_SLICE) ReleaseBuffer(*tensor->buffer(), rent_type);
  if (rent_type != RENT_SHARE) {
    SetBufferToTensor(Buffer({tensor->memory_type(), tensor->dtype(), {}}), tensor);
  }
}

void Runtime::OnIntermediateBufferCreated(EngineId engine) {
  VEXA_CHECK(!inter_mem_state_map_.contains(engine) || !IsIntermediateBufferLive(engine));
  inter_mem_state_map_[engine] = InterMemState::CREATED;
}

void Runtime::OnIntermediateBufferStable(EngineId engine) {
  VEXA_CHECK(IsIntermediateBufferLive(engine));
  inter_mem_state_map_[engine] = InterMemState::STABLE;
}

void Runtime::ReleaseIntermediateBuffer(EngineId engine) {
  VEXA_CHECK(IsIntermediateBufferLive(engine));
  inter_mem_state_tracked_ = true;
  inter_mem_state_map_[engine] = InterMemState::RELEASED;
  const auto released = [](const auto& entry) { return entry.second == InterMemState::RELEASED; };
  // With engines A and B recorded, A's release frees nothing while B is CREATED or STABLE; B's
  // release then frees the blocks.
  if (std::ranges::all_of(inter_mem_state_map_, released)) ReleaseAllBuffer(RENT_SHARE, true);
}

bool Runtime::IsIntermediateBufferLive(EngineId engine) const {
  const auto found = inter_mem_state_map_.find(engine);
  // An engine without an entry counts as live, so the checks in the stable and release calls let
  // it through.
  return found == inter_mem_state_map_.end() || found->second != InterMemState::RELEASED;
}

bool Runtime::IsIntermediateBufferStable(const OpContext* context) const {
  // Before the first release on this runtime, the answer is true for any engine; afterwards only
  // one that has run since its latest creation passes.
  if (!inter_mem_state_tracked_) return true;
  const auto found = inter_mem_state_map_.find(context->workspace()->engine());
  return found != inter_mem_state_map_.end() && found->second == InterMemState::STABLE;
}

}  // namespace vexa
