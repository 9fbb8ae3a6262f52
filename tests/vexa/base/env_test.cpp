/*
 * Runs AndroidEnv against a made-up device tree in a temporary folder. Tests write the files that
 * a device would have under /proc and /sys, then query env_, which puts root_ before those paths.
 * The rest covers checksums, page advice and memory-mapped files. The folder is removed after each
 * test.
 */
#include <gmock/gmock.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "vexa/port/android_env.h"
#include "vexa/utils/string_util.h"

namespace vexa {
namespace {

using testing::ElementsAre;

// An environment on a made-up device with three cores.
class EnvTest : public testing::Test {
 protected:
  // Three "processor" entries make three cores. The file is written after env_ is constructed, so
  // env_ must read it when asked and not before.
  EnvTest() { Write("/proc/cpuinfo", "processor: 0\nmodel: a\nprocessor: 1\nprocessor: 2\n"); }
  ~EnvTest() override { std::filesystem::remove_all(root_); }

  void Write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(root_ + path).parent_path());
    std::ofstream(root_ + path) << text;
  }
  void WriteCoreFile(int core, const char* file, const char* text) {
    Write(MakeString("/sys/devices/system/cpu/cpu", core, "/", file), text);
  }

  // Has to stay above env_, which is initialized from it.
  const std::string root_ = MakeString(testing::TempDir(), "vexa_env_", getpid());
  AndroidEnv env_{root_};
  std::vector<float> freqs_;
};

TEST_F(EnvTest, CoresWithoutFrequencyFilesAreEqual) {
  ASSERT_TRUE(env_.GetCPUMaxFreq(&freqs_).ok());
  // The value itself is open; it must be positive and the same for all three.
  EXPECT_THAT(freqs_, ElementsAre(testing::Gt(0), freqs_[0], freqs_[0]));
}

TEST_F(EnvTest, ReadsFrequenciesUpToAGapAndZeroesIsolatedCores) {
  WriteCoreFile(0, "cpufreq/cpuinfo_max_freq", "1800000\n");
  WriteCoreFile(0, "isolate", "0x1\n");
  WriteCoreFile(2, "cpufreq/cpuinfo_max_freq", "2800000\n");
  WriteCoreFile(2, "isolate", "0\n");
  // Core 1 has no file yet, so reading stops there with an error and keeps what it had. Core 0 is
  // isolated but still shows 1800000: isolated cores are zeroed after all frequencies are read.
  EXPECT_EQ(env_.GetCPUMaxFreq(&freqs_), VEXA_RUNTIME_ERROR);
  EXPECT_THAT(freqs_, ElementsAre(1800000));

  WriteCoreFile(1, "cpufreq/cpuinfo_max_freq", "2400000\n");
  freqs_.clear();
  EXPECT_TRUE(env_.GetCPUMaxFreq(&freqs_).ok());
  // With the gap filled, core 0 becomes 0 through its isolate value 0x1, and core 2 with "0" keeps
  // its frequency.
  EXPECT_THAT(freqs_, ElementsAre(0, 2400000, 2800000));
}

TEST_F(EnvTest, ChecksTheCrcTrailer) {
  // Nine bytes of data, then a four-byte trailer.
  unsigned char bytes[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', 0x26, 0x39, 0xF4, 0xCB};
  EXPECT_TRUE(env_.CheckArrayCRC32(bytes, sizeof(bytes)));
  // Three bytes are too short to hold a trailer.
  EXPECT_FALSE(env_.CheckArrayCRC32(bytes, 3));
  // Flipping one bit turns '5' into '4', which the trailer must no longer match.
  bytes[4] ^= 1;
  EXPECT_FALSE(env_.CheckArrayCRC32(bytes, sizeof(bytes)));
}

TEST_F(EnvTest, AdviseFreeSparesPartialPages) {
  const size_t page = sysconf(_SC_PAGESIZE);
  // mmap gives page-aligned memory, which the offsets below rely on.
  auto* bytes = static_cast<char*>(
      mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  std::fill_n(bytes, 3 * page, 1);
  // With 4096-byte pages this covers 1 to 4097 and holds no whole page, so there is nothing to
  // free, and that is a success.
  EXPECT_TRUE(env_.AdviseFree(bytes + 1, page).ok());
  // Covers all but the first and last byte, so the middle page alone is whole. It is not checked
  // below, as the kernel may drop its contents at any later time or not at all.
  EXPECT_TRUE(env_.AdviseFree(bytes + 1, 3 * page - 2).ok());
  EXPECT_EQ(std::count(bytes, bytes + page, 0), 0);
  EXPECT_EQ(std::count(bytes + 2 * page, bytes + 3 * page, 0), 0);
  munmap(bytes, 3 * page);
}

TEST_F(EnvTest, MapsWhatItWrote) {
  FileSystem& files = *env_.GetFileSystem();
  const std::string path = root_ + "/file";
  std::unique_ptr<ReadOnlyMemoryRegion> region;
  std::unique_ptr<WritableFile> file;
  EXPECT_EQ(files.NewReadOnlyMemoryRegionFromFile(path.c_str(), &region), VEXA_RUNTIME_ERROR);

  ASSERT_TRUE(files.NewWritableFile(path.c_str(), &file).ok());
  ASSERT_TRUE(files.NewReadOnlyMemoryRegionFromFile(path.c_str(), &region).ok());
  // The file exists but is empty. mmap refuses a length of 0, so this case needs handling of its
  // own.
  EXPECT_EQ(region->length(), 0);

  // The data must be appended and the file closed before it is mapped again.
  EXPECT_TRUE(file->Append("abc", 3).ok() && file->Close().ok());
  ASSERT_TRUE(files.NewReadOnlyMemoryRegionFromFile(path.c_str(), &region).ok());
  EXPECT_EQ(std::string_view(static_cast<const char*>(region->data()), region->length()), "abc");
}

// A file that the engine reads back may have been replaced by anything. Waiting for a pipe's writer
// would hang the host.
TEST_F(EnvTest, MapsOnlyRegularFiles) {
  const std::string pipe = root_ + "/pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // A directory and a device can be opened for reading, so a successful open is not enough to
  // accept a path.
  for (const std::string& path : {pipe, root_, std::string("/dev/null")}) {
    std::unique_ptr<ReadOnlyMemoryRegion> region;
    EXPECT_EQ(env_.GetFileSystem()->NewReadOnlyMemoryRegionFromFile(path.c_str(), &region),
              VEXA_RUNTIME_ERROR)
        << path;
  }
}

}  // namespace
}  // namespace vexa
