/*
 * Builds shared-memory providers, either of a requested kind or by trying the kinds in a fixed
 * order until one reports support.
 */
#include "vexa/rpcmems/rpcmem_factory.h"

#include "vexa/rpcmems/dma_buf_heap_rpcmem.h"
#include "vexa/rpcmems/mtk_rpcmem.h"
#include "vexa/rpcmems/qualcomm_rpcmem.h"
#include "vexa/utils/check.h"

namespace vexa::RpcmemFactory {

std::shared_ptr<Rpcmem> CreateRpcmem(RpcmemType type) {
  switch (type) {
    case ION_QUALCOMM:
      return std::make_shared<QualcommRpcmem>();
    case ION_MTK:
      return std::make_shared<MtkRpcmem>();
    case DMA_BUF_HEAP:
      return std::make_shared<DmaBufHeapRpcmem>();
  }
  // Reached by a value that matches none of the cases above.
  VEXA_FATAL("Invalid RpcmemType: ", type);
}

std::shared_ptr<Rpcmem> CreateRpcmem() {
  for (const RpcmemType type : {ION_QUALCOMM, ION_MTK, DMA_BUF_HEAP}) {
    // An unsupported candidate is destroyed before the next is built, so two never hold driver
    // resources at once.
    if (std::shared_ptr<Rpcmem> rpcmem = CreateRpcmem(type); rpcmem->IsRpcmemSupported()) {
      VEXA_LOG(INFO) << "Rpcmem is supported. type: " << type;
      return rpcmem;
    }
  }
  return nullptr;
}

}  // namespace vexa::RpcmemFactory
