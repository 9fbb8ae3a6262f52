#pragma once

#include <memory>

#include "vexa/core/memory/rpcmem.h"

namespace vexa::RpcmemFactory {

// Whether or not the device supports it.
std::shared_ptr<Rpcmem> CreateRpcmem(RpcmemType type);

// The first kind that the device supports; null if there is none.
std::shared_ptr<Rpcmem> CreateRpcmem();

}  // namespace vexa::RpcmemFactory
