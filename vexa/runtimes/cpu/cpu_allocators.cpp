/*
 * Provides aligned heap blocks through posix_memalign and shared blocks through an Rpcmem, and
 * reports a failed allocation as VEXA_OUT_OF_RESOURCES.
 */
#include "vexa/runtimes/cpu/cpu_allocators.h"

#include <cstdlib>

#include "vexa/utils/check.h"

namespace vexa {
namespace {

VexaStatus Memalign(void** result, size_t alignment, size_t nbytes) {
  return posix_memalign(result, alignment, nbytes) == 0 ? VEXA_SUCCESS : VEXA_OUT_OF_RESOURCES;
}

}  // namespace

VexaStatus CpuRefAllocator::New(const MemInfo& info, void** result) {
  const index_t nbytes = info.bytes();
  VEXA_VLOG(3) << "Allocate CPU buffer: " << nbytes;
  // Leaves *result unwritten, so the caller must not read a pointer from it.
  if (nbytes == 0) return VEXA_SUCCESS;
  if (ShouldMockRuntimeFailure()) return VEXA_OUT_OF_RESOURCES;
  VEXA_RETURN_IF_ERROR(Memalign(result, kVexaAlignment, nbytes));
  return VEXA_SUCCESS;
}

void CpuRefAllocator::Delete(void* data) {
  VEXA_VLOG(3) << "Free CPU buffer";
  std::free(VEXA_CHECK_NOTNULL(data));
}

VexaStatus CpuIonAllocator::New(const MemInfo& info, void** result) {
  *result = NewBytes(info.bytes());
  if (*result != nullptr) return VEXA_SUCCESS;
  return {VEXA_OUT_OF_RESOURCES, MakeString("info.dims: ", info.dims)};
}

void* CpuIonAllocator::NewBytes(index_t nbytes) {
  // Leaves at least 63 spare bytes and ends on a multiple of 64: 100 becomes 163 and then 192, and
  // 0 becomes 64.
  const index_t padded = RoundUp(nbytes + kVexaAlignment - 1, kVexaAlignment);
  // Rpcmem::New takes an int, so a larger size fails here instead of being cut to a wrong one.
  return std::in_range<int>(padded) ? rpcmem_->New(static_cast<int>(padded)) : nullptr;
}

}  // namespace vexa
