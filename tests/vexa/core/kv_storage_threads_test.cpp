/*
 * Tests the key-value stores that keep bytes in a file or read them from an array, and the way a
 * GPU context picks among such stores. Store() writes one entry under "a" through a FileStorage of
 * its own, so a storage under test learns of it by Load() alone. Inserts stay in memory until
 * Flush(); both Load() and Flush() answer 0 or -1.
 */
#include "vexa/core/kv_storage.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "vexa/libvexa/engine_config.h"
#include "vexa/port/env.h"
#include "vexa/utils/string_util.h"

namespace vexa {
namespace {

using Bytes = KVStorage::Value;
using testing::ElementsAre;
using testing::Pointee;

class KVStorageTest : public testing::Test {
 protected:
  KVStorageTest() { std::filesystem::create_directories(folder_); }
  ~KVStorageTest() override { std::filesystem::remove_all(folder_); }

  static Bytes Contents(std::istream&& file) { return {std::istreambuf_iterator<char>(file), {}}; }

  void Store(const Bytes& value) {
    FileStorage storage(path_);
    storage.Insert("a", value);
    ASSERT_EQ(storage.Flush(), 0);
  }

  // The process id keeps test processes that run side by side apart. path_ is built from this
  // member, so it has to come second.
  const std::string folder_ = MakeString(testing::TempDir(), "vexa_store_", getpid());
  const std::string path_ = folder_ + "/store.bin";
};

TEST_F(KVStorageTest, TheFileIsTheContainerAndItsChecksum) {
  Store({1, 2});
  Bytes bytes = Contents(std::ifstream(path_));
  ASSERT_EQ(bytes.size(), 13);
  EXPECT_THAT(Bytes(bytes.begin(), bytes.end() - 4), ElementsAre(10, 7, 10, 1, 'a', 18, 2, 1, 2));
  EXPECT_TRUE(Env::Default()->CheckArrayCRC32(bytes.data(), bytes.size()));
  EXPECT_THAT(ReadOnlyByteStreamStorage(bytes.data(), 13).Find("a"), Pointee(Bytes{1, 2}));

  // Index 8 is the last byte before the four of the checksum. It turns from 2 into 3 while the
  // checksum stays, so both readers must refuse the content.
  bytes[8] ^= 1;
  EXPECT_EQ(ReadOnlyByteStreamStorage(bytes.data(), 13).Find("a"), nullptr);
  std::ofstream(path_) << std::string(bytes.begin(), bytes.end());
  EXPECT_EQ(FileStorage(path_).Load(), -1);
}

TEST_F(KVStorageTest, OnlyAChangeIsWrittenAndAnInsertWinsOverTheFile) {
  FileStorage storage(path_);
  EXPECT_EQ(storage.Load(), -1);
  storage.Clear();
  EXPECT_EQ(storage.Flush(), 0);
  EXPECT_FALSE(std::filesystem::exists(path_));

  Store({1});
  // Inserted before the load, so the key is both in memory and in the file; the load succeeds and
  // leaves the 2 alone.
  storage.Insert("a", {2});
  EXPECT_EQ(storage.Load(), 0);
  EXPECT_THAT(storage.Find("a"), Pointee(Bytes{2}));
  storage.Clear();
  EXPECT_EQ(storage.Flush(), 0);
  // Clearing a filled store is a change. Without entries the container is empty, which leaves four
  // checksum bytes, and the CRC of nothing is 0.
  EXPECT_EQ(Contents(std::ifstream(path_)), Bytes(4, 0));
}

TEST_F(KVStorageTest, AFlushNeverTouchesTheOldFileNorLeavesAnotherBehind) {
  Store({1, 2});
  // The open stream still reads the 13 old bytes, so a flush has to put a new file in place
  // instead of rewriting this one.
  std::ifstream old_file(path_);
  Store({});
  EXPECT_EQ(Contents(std::move(old_file)).size(), 13);

  std::filesystem::remove(path_);
  // A directory at the path makes the flush fail at its target. It must still be empty afterwards,
  // or the remove below would throw.
  std::filesystem::create_directory(path_);
  FileStorage blocked(path_);
  blocked.Insert("a", {3});
  EXPECT_EQ(blocked.Flush(), -1);
  std::filesystem::remove(path_);
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
  EXPECT_EQ(blocked.Flush(), 0);
}

TEST_F(KVStorageTest, ThreadsShareAStore) {
  constexpr unsigned char kThreads = 4;
  constexpr unsigned char kKeys = 20;
  FileStorage storage(path_);
  std::vector<std::jthread> threads;
  for (unsigned char thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&storage, thread] {
      for (unsigned char i = 0; i < kKeys; ++i) {
        // The plus signs turn the unsigned chars into ints, which are printed as numbers and not
        // as characters.
        const std::string key = MakeString(+thread, "/", +i);
        storage.Insert(key, {thread, i});
        EXPECT_THAT(storage.Find(key), Pointee(Bytes{thread, i}));
        EXPECT_EQ(storage.Flush(), 0);
      }
    });
  }
  // Joins the threads, so that the last flush is over before the file is read.
  threads.clear();
  FileStorage reloaded(path_);
  ASSERT_EQ(reloaded.Load(), 0);
  for (int thread = 0; thread < kThreads; ++thread) {
    EXPECT_NE(reloaded.Find(MakeString(thread, "/", kKeys - 1)), nullptr);
  }
}

TEST_F(KVStorageTest, AGpuContextPrefersTheMoreSpecificSource) {
  const auto cache_a_program = [](const GPUContextBuilder& builder) {
    const auto cache = builder.Finalize()->program_cache_storage();
    return cache != nullptr && cache->Insert("a", {1}) && cache->Flush() == 0;
  };
  const auto precompiled = [](const GPUContextBuilder& builder) {
    const auto store = builder.Finalize()->precompiled_binary_storage();
    return store != nullptr && store->Load() == 0 ? *store->Find("a") : Bytes{};
  };
  GPUContextBuilder builder;
  EXPECT_FALSE(cache_a_program(builder));
  EXPECT_TRUE(cache_a_program(builder.SetStoragePath(folder_)));
  EXPECT_TRUE(std::filesystem::exists(folder_ + "/vexa_cl_compiled_program.bin"));
  EXPECT_TRUE(cache_a_program(builder.SetOpenCLCacheFullPath(path_)));
  // Keeps the cached value 1 before Store() puts a 2 at the same path, so that the value found
  // tells which source was used.
  const Bytes blob = Contents(std::ifstream(path_));

  Store({2});
  EXPECT_EQ(precompiled(builder.SetOpenCLBinaryPaths({folder_ + "/none"})), Bytes{});
  EXPECT_EQ(precompiled(builder.SetOpenCLBinaryPaths({folder_, path_})), Bytes{2});
  EXPECT_EQ(precompiled(builder.SetOpenCLBinary(blob.data(), blob.size())), Bytes{1});
}

}  // namespace
}  // namespace vexa
