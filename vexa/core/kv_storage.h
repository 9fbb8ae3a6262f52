#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vexa/utils/rwlock.h"

namespace vexa {

// Blobs under text keys, such as compiled OpenCL programs. pair_file.h has the format.
class KVStorage {
 public:
  using Value = std::vector<unsigned char>;

  virtual ~KVStorage() = default;

  // Makes the stored pairs available. 0, or -1 on failure.
  virtual int Load() = 0;
  virtual bool Clear() = 0;
  virtual bool Insert(const std::string& key, const Value& value) = 0;
  // Null if there is none. Valid until `Clear`, or an `Insert` of the same key.
  virtual const Value* Find(const std::string& key) = 0;
  // Makes the changes durable. 0, or -1 on failure.
  virtual int Flush() = 0;
};

class KVStorageFactory {
 public:
  virtual ~KVStorageFactory() = default;
  virtual std::shared_ptr<KVStorage> CreateStorage(const std::string& name) = 0;
};

// Makes file stores in one folder.
class FileStorageFactory : public KVStorageFactory {
 public:
  explicit FileStorageFactory(std::string folder) : folder_(std::move(folder)) {}
  std::shared_ptr<KVStorage> CreateStorage(const std::string& name) override;

 private:
  std::string folder_;
};

// A store in a file, which threads may share. What is inserted before `Load` wins over the file.
// The destructor does not flush.
class FileStorage : public KVStorage {
 public:
  explicit FileStorage(std::string file_path) : file_path_(std::move(file_path)) {}

  int Load() override;
  bool Clear() override;
  bool Insert(const std::string& key, const Value& value) override;
  const Value* Find(const std::string& key) override;
  int Flush() override;

 private:
  bool loaded_ = false;
  bool data_changed_ = false;
  std::string file_path_;
  std::map<std::string, Value> data_;
  RWMutex mutex_;
};

// A store that is decoded from a blob at once and never changes. A damaged blob gives an empty one.
class ReadOnlyByteStreamStorage : public KVStorage {
 public:
  ReadOnlyByteStreamStorage(const unsigned char* bytes, size_t size);

  int Load() override { return 0; }
  bool Clear() override;
  bool Insert(const std::string& key, const Value& value) override;
  const Value* Find(const std::string& key) override;
  int Flush() override { return 0; }

 private:
  std::map<std::string, Value> data_;
};

}  // namespace vexa
