// The format of the engine's key-value files: a serialized `PairContainer`, then the little-endian
// CRC-32 of those bytes.
#pragma once

#include <optional>
#include <string>

#include "vexa/proto/vexa.pb.h"

namespace vexa {

// Nothing if the checksum is wrong.
std::optional<PairContainer> DecodePairs(const unsigned char* data, size_t size);

// Warns and gives nothing if the file is missing or damaged.
std::optional<PairContainer> ReadPairFile(const std::string& path);

// Replaces the file in one step: a reader sees the old one or the new one, never a part.
bool WritePairFile(const std::string& path, const PairContainer& pairs);

}  // namespace vexa
