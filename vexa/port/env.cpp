/*
 * Computes and checks CRC-32 sums with a table built at compile time, gives the environment's
 * optional operations a default that reports them as unsupported, and links logging to the default
 * environment.
 */
#include "vexa/port/env.h"

#include <array>

namespace vexa {
namespace {

constexpr std::array<uint32_t, 256> kCrcTable = [] {
  constexpr uint32_t kReflectedPolynomial = 0xEDB88320;
  std::array<uint32_t, 256> table{};
  for (uint32_t byte = 0; byte < table.size(); ++byte) {
    uint32_t crc = byte;
    // The product applies the polynomial only if the bit shifted out was 1. Byte 128 becomes 1
    // after seven shifts, and the eighth leaves the polynomial itself.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) * kReflectedPolynomial);
    table[byte] = crc;
  }
  return table;
}();

}  // namespace

uint32_t Env::CalculateCRC32(const unsigned char* data, uint64_t size) {
  uint32_t crc = 0xFFFFFFFF;
  for (uint64_t i = 0; i < size; ++i) crc = kCrcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  // The final inversion undoes the initial value for empty input, whose sum is therefore 0.
  return ~crc;
}

bool Env::CheckArrayCRC32(const unsigned char* data, uint64_t size) {
  constexpr uint64_t kCrcBytes = sizeof(uint32_t);
  // Without this the unsigned subtraction below would wrap around to a huge payload.
  if (size < kCrcBytes) return false;
  const uint64_t payload = size - kCrcBytes;
  uint32_t stored = 0;
  // The sum follows the payload, lowest byte first: 78 56 34 12 reads as 0x12345678 on a host of
  // either byte order.
  for (uint64_t i = 0; i < kCrcBytes; ++i) stored |= uint32_t{data[payload + i]} << (8 * i);
  return stored == CalculateCRC32(data, payload);
}

VexaStatus Env::AdviseFree(void*, size_t) { return VEXA_UNSUPPORTED; }

// ThreadPool's constructor only logs this failure and goes on with an empty list of frequencies.
VexaStatus Env::GetCPUMaxFreq(std::vector<float>*) { return VEXA_UNSUPPORTED; }

VexaStatus Env::SchedSetAffinity(const std::vector<size_t>&) { return VEXA_UNSUPPORTED; }

VexaStatus Env::SchedGetAffinity(std::vector<size_t>*) { return VEXA_UNSUPPORTED; }

std::unique_ptr<MallocLogger> Env::NewMallocLogger(std::ostringstream*, const std::string&) {
  return std::make_unique<MallocLogger>();
}

namespace logging {

LogWriter* ProcessLogWriter() { return Env::Default()->GetLogWriter(); }

std::vector<std::string> ProcessBackTrace(int max_frames) {
  return Env::Default()->GetBackTrace(max_frames);
}

int64_t ProcessNowMicros() { return Env::Default()->NowMicros(); }

}  // namespace logging

}  // namespace vexa
