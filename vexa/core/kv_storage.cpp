/*
 * Keeps byte blobs under text keys in an ordered map that is filled either from a pair file or
 * from a block of bytes. The file store works in memory between `Load` and `Flush`: changes just
 * mark the map as changed, and `Flush` writes the whole map out. Its methods share one lock, which
 * `Find` takes for reading and the others for writing. The read-only store fills its map in the
 * constructor and takes no lock.
 */
#include "vexa/core/kv_storage.h"

#include "vexa/core/pair_file.h"
#include "vexa/utils/check.h"

namespace vexa {
namespace {

using Values = std::map<std::string, KVStorage::Value>;

// A key keeps its first value.
void AddPairs(const PairContainer& container, Values& values) {
  for (const KVPair& pair : container.pairs()) {
    values.try_emplace(pair.key(), pair.bytes_value().begin(), pair.bytes_value().end());
  }
}

const KVStorage::Value* FindIn(const Values& values, const std::string& key) {
  const auto found = values.find(key);
  // The nodes of a std::map do not move, so the pointer stays good while other keys are inserted,
  // even after the caller's lock is gone.
  return found != values.end() ? &found->second : nullptr;
}

}  // namespace

std::shared_ptr<KVStorage> FileStorageFactory::CreateStorage(const std::string& name) {
  return std::make_shared<FileStorage>(folder_ + "/" + name);
}

int FileStorage::Load() {
  const WriteLock lock(mutex_);
  // Loading again would bring back keys that `Clear` has removed since.
  if (loaded_) return 0;
  const std::optional<PairContainer> container = ReadPairFile(file_path_);
  // `loaded_` is still false here, so a later call tries the file again.
  if (!container) return -1;
  AddPairs(*container, data_);
  loaded_ = true;
  return 0;
}

bool FileStorage::Clear() {
  const WriteLock lock(mutex_);
  // The `|=` keeps an earlier change that is not flushed yet: after an `Insert` and two calls of
  // `Clear` the flag is still true, although the second call found nothing.
  data_changed_ |= !data_.empty();
  data_.clear();
  return true;
}

bool FileStorage::Insert(const std::string& key, const Value& value) {
  const WriteLock lock(mutex_);
  data_[key] = value;
  data_changed_ = true;
  return true;
}

const KVStorage::Value* FileStorage::Find(const std::string& key) {
  const ReadLock lock(mutex_);
  return FindIn(data_, key);
}

int FileStorage::Flush() {
  const WriteLock lock(mutex_);
  if (!data_changed_) return 0;
  PairContainer container;
  for (const auto& [key, value] : data_) {
    KVPair* pair = container.add_pairs();
    pair->set_key(key);
    pair->set_bytes_value(std::string(value.begin(), value.end()));
  }
  if (!WritePairFile(file_path_, container)) return -1;
  // Reached after a successful write only, so a failed flush can be repeated with the same data.
  data_changed_ = false;
  return 0;
}

ReadOnlyByteStreamStorage::ReadOnlyByteStreamStorage(const unsigned char* bytes, size_t size) {
  if (const std::optional<PairContainer> container = DecodePairs(bytes, size)) {
    AddPairs(*container, data_);
  } else {
    VEXA_LOG(WARNING) << "CRC value of provided array is invalid";
  }
}

bool ReadOnlyByteStreamStorage::Clear() {
  VEXA_FATAL("ReadOnlyByteStreamStorage should not clear data");
}

bool ReadOnlyByteStreamStorage::Insert(const std::string&, const Value&) {
  VEXA_FATAL("ReadOnlyByteStreamStorage should not insert data");
}

const KVStorage::Value* ReadOnlyByteStreamStorage::Find(const std::string& key) {
  return FindIn(data_, key);
}

}  // namespace vexa
