// The driver counts the references to a buffer's handle: the allocation holds one, and so does
// every import.
#include "vexa/rpcmems/mtk_rpcmem.h"

#include <sys/mman.h>

namespace vexa {
namespace {

// Lets Delete chain driver calls with &&: the first nonzero result logs its own warning and stops
// the chain.
bool Succeeds(int result, const char* warning) {
  if (result != 0) VEXA_LOG(WARNING) << warning;
  return result == 0;
}

}  // namespace

MtkRpcmem::MtkRpcmem() {
  if (lib_.IsValid()) {
    ion_handle_ = lib_.mt_ion_open("vexa");
    if (ion_handle_ < 0) VEXA_LOG(WARNING) << "MtkRpcmem, Fail to get ion driver handle.";
  }
  supported_ = ion_handle_ >= 0;
}

MtkRpcmem::~MtkRpcmem() {
  if (ion_handle_ >= 0 && lib_.ion_close(ion_handle_) != 0) {
    VEXA_LOG(WARNING) << "~MtkRpcmem, Fail to closes ion handle: " << ion_handle_;
  }
}

void* MtkRpcmem::New(int nbytes) {
  constexpr unsigned kCached = 3;
  const auto fail = [&](const char* what) {
    VEXA_LOG(WARNING) << what << ", ion_handle_ = " << ion_handle_ << ", nbytes = " << nbytes;
    return nullptr;
  };

  int handle = 0;
  if (lib_.ion_alloc_mm(ion_handle_, nbytes, 0, kCached, &handle) != 0) {
    return fail("Fail to get ion buffer handle");
  }
  int fd = 0;
  if (lib_.ion_share(ion_handle_, handle, &fd) != 0) {
    // From here on, a failure undoes the steps before it, newest first; otherwise the allocation's
    // reference would keep the buffer alive.
    lib_.ion_free(ion_handle_, handle);
    return fail("Fail to get ion buffer share handle");
  }
  void* data =
      lib_.ion_mmap(ion_handle_, nullptr, nbytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == nullptr || data == MAP_FAILED) {
    lib_.ion_share_close(ion_handle_, fd);
    lib_.ion_free(ion_handle_, handle);
    return fail("Fail to map fd");
  }
  return blocks_.Add(data, {fd, nbytes});
}

// Only the descriptor was stored, so importing it gets the handle back and raises the count from 1
// to 2. The first ion_free drops it to 1, which keeps the buffer alive while it is unmapped and
// its descriptor closed; the last one drops it to 0. A failed step skips those after it. The block
// has left blocks_ by then, so a second Delete of the address trips the check in At.
void MtkRpcmem::Delete(void* data) {
  const SharedBlock block = blocks_.Remove(data);
  int handle = 0;
  if (Succeeds(lib_.ion_import(ion_handle_, block.fd, &handle),
               "Fail to get import share buffer fd") &&
      Succeeds(lib_.ion_free(ion_handle_, handle),
               "Fail to free ion buffer (free ion_import ref cnt)") &&
      Succeeds(lib_.ion_munmap(ion_handle_, data, block.length),
               "Fail to get unmap virtual memory") &&
      Succeeds(lib_.ion_share_close(ion_handle_, block.fd), "Fail to close share buffer fd")) {
    Succeeds(lib_.ion_free(ion_handle_, handle),
             "Fail to free ion buffer (free ion_alloc_mm ref cnt)");
  }
}

int MtkRpcmem::Sync(void* data, CacheSync::Type type) {
  const SharedBlock block = blocks_.At(data);
  CacheSync request = {.address = data, .size = static_cast<uint32_t>(block.length), .type = type};
  // The request names the buffer by handle, so one is imported for this call and released below
  // whatever the ioctl returned. Without that release, each sync would leave the count one higher.
  if (!Succeeds(lib_.ion_import(ion_handle_, block.fd, &request.handle),
                "Fail to get import share buffer fd")) {
    return -1;
  }
  const int result = lib_.ion_custom_ioctl(ion_handle_, 0, &request);
  lib_.ion_free(ion_handle_, request.handle);
  return result;
}

}  // namespace vexa
