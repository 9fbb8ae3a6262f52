// The engine's key-value files, as a store of blobs and as a table of launch parameters.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/fuzz/awkward_values.h"
#include "vexa/core/kv_storage.h"
#include "vexa/core/pair_file.h"
#include "vexa/port/env.h"
#include "vexa/runtimes/opencl/core/tuner.h"

namespace fuzz {
namespace {

using namespace vexa;

constexpr char kNewKey[] = "inserted";

// Appends the CRC-32 of the body, lowest byte first: 0x11223344 goes out as 44 33 22 11.
Bytes with_checksum(std::span<const uint8_t> body) {
  Bytes file(body.begin(), body.end());
  const uint32_t crc = Env::Default()->CalculateCRC32(body.data(), body.size());
  for (int shift = 0; shift < 32; shift += 8) file.push_back(crc >> shift);
  return file;
}

Bytes serialized(const PairContainer& pairs) {
  const std::string text = pairs.SerializeAsString();
  return {text.begin(), text.end()};
}

// Compares the stores with each other, not with the pair, so a repeated key passes if both keep
// the same value. Only the new key may differ, as use_file inserts it into one store alone, but
// both must still hold it.
void expect_same_values(const PairContainer& pairs, KVStorage& first, KVStorage& second) {
  for (const KVPair& pair : pairs.pairs()) {
    const KVStorage::Value *one = first.Find(pair.key()), *other = second.Find(pair.key());
    expect(one && other && (*one == *other || pair.key() == kNewKey), "a store keeps its values");
  }
}

// Reads the file in each way, adds to it and reads it back.
bool use_file(std::span<const uint8_t> bytes) {
  const std::string path =
      std::filesystem::temp_directory_path() / ("vexa-store-" + std::to_string(getpid()));
  // The unnamed stream closes at the end of the statement, so the bytes are written out before
  // anything opens the path.
  std::ofstream(path, std::ios::binary) << std::string(bytes.begin(), bytes.end());
  Tuner(path, {}).StoredQueueWindowSize();
  Tuner("", bytes).StoredQueueWindowSize();

  const std::optional<PairContainer> pairs = DecodePairs(bytes.data(), bytes.size());
  ReadOnlyByteStreamStorage blob(bytes.data(), bytes.size());
  FileStorage store(path), reread(path);
  expect((store.Load() == 0) == pairs.has_value(), "a file loads if its bytes decode");
  // Runs even after a failed Load, so Flush has to replace undecodable bytes with a file that
  // loads.
  store.Insert(kNewKey, {1, 2, 3});
  expect(store.Flush() == 0 && reread.Load() == 0 && reread.Find(kNewKey),
         "a flush leaves a sound file");
  if (pairs) expect_same_values(*pairs, blob, reread);
  std::filesystem::remove(path);
  return pairs.has_value();
}

}  // namespace

// A fuzzer cannot guess a checksum, so the input is also tried with the right one.
bool run(std::span<const uint8_t> input) {
  // The result is dropped: only the try with the checksum decides what run returns.
  use_file(input);
  return use_file(with_checksum(input));
}

std::vector<Seed> seeds() {
  PairContainer blobs, parameters;
  for (const char* key : {"program", "", "program"}) {
    KVPair& pair = *blobs.add_pairs();
    pair.set_key(key);
    // The sizes are 50, 100 and 150 bytes, so the repeated key comes with two different values.
    pair.set_bytes_value(std::string(blobs.pairs_size() * 50, 'x'));
  }
  KVPair& window = *parameters.add_pairs();
  window.set_key("VEXA_OPENCL_QUEUE_WINDOW_SIZE");
  window.add_uint32_value(4);
  return {{"blobs", serialized(blobs)}, {"parameters", serialized(parameters)}};
}

void mutate(Bytes& input, Random& random) {
  PairContainer pairs;
  if (!pairs.ParseFromArray(input.data(), static_cast<int>(input.size()))) return;
  // Added before the draw, so any_of has a pair to choose from even when the input is empty.
  KVPair& pair = *pairs.add_pairs();
  // Keeps at most 39 characters. A short key often comes out whole and so is repeated; otherwise
  // its prefix is used.
  pair.set_key(any_of(pairs.pairs(), random).key().substr(0, below(40, random)));
  pair.add_uint32_value(awkward_integer(0, random));
  input = serialized(pairs);
}

}  // namespace fuzz
