/*
 * Runs DiskFileSystem against real files in a temporary folder made for each test and removed
 * after it. A test seeds files with Write, calls Replace or ReplaceTogether on files_, then checks
 * the returned result and what is on disk. Read gives one file's bytes, while Names lists the
 * whole folder, so an unexpected extra entry fails the test too.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <random>
#include <set>
#include <string>

#include "disk_file_system.h"

namespace kresp {

namespace {

namespace fs = std::filesystem;

class DiskFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kresp-disk-" + std::to_string(std::random_device()()));
    fs::create_directory(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const char* name) const { return (dir_ / name).string(); }

  void Write(const char* name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

  // A file that cannot be opened reads as an empty string, the same as an empty file.
  std::string Read(const char* name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The names in the folder, in order, so that a temporary file left shows.
  std::string Names() const {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
      names.insert(entry.path().filename().string());
    }
    std::string joined;
    for (const std::string& name : names) joined += name + " ";
    return joined;
  }

  fs::path dir_;
  DiskFileSystem files_;
};

const uint8_t kNew[] = {'n', 'e', 'w'};

TEST_F(DiskFileSystemTest, AFifoWithoutAReaderIsRefusedWithoutWaiting) {
  const std::string fifo = Path("out.pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for writing normally blocks until a reader opens it, so the call runs on its
  // own thread and the wait below can time out.
  std::future<ReplaceResult> result =
      std::async(std::launch::async, [&] { return files_.Replace(fifo.c_str(), kNew, 3); });
  if (result.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
    // A reader lets the waiting write through, so that the test ends.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // The reader stays open until the write has ended; closing it sooner could raise SIGPIPE in
    // the writer.
    result.wait();
    close(reader);
    FAIL() << "the write waited for a reader";
  }
  EXPECT_EQ(result.get(), ReplaceResult::kFailed);
  EXPECT_EQ(Names(), "out.pipe ");
}

TEST_F(DiskFileSystemTest, OutputsReplacedTogetherAreAllWritten) {
  Write("fix.ips", "old ips");
  const std::string ips = Path("fix.ips"), script = Path("fix.kresp");
  // The second length takes only two bytes of kNew, so "ne" below shows that each output keeps its
  // own length.
  const Replacement outputs[] = {{ips.c_str(), kNew, 3}, {script.c_str(), kNew, 2}};
  size_t failed = 9;
  EXPECT_EQ(files_.ReplaceTogether(outputs, failed), ReplaceResult::kReplaced);
  EXPECT_EQ(Read("fix.ips"), "new");
  EXPECT_EQ(Read("fix.kresp"), "ne");
  EXPECT_EQ(Names(), "fix.ips fix.kresp ");
}

TEST_F(DiskFileSystemTest, OutputsReplacedTogetherStayAsTheyWereWhenOneCannotBeWritten) {
  Write("fix.ips", "old ips");
  // The folder "missing" is never created, so the second output fails after a valid first one.
  const std::string ips = Path("fix.ips"), script = Path("missing/fix.kresp");
  const Replacement outputs[] = {{ips.c_str(), kNew, 3}, {script.c_str(), kNew, 3}};
  // Starts at 0 so that the expected index 1 must come from the call.
  size_t failed = 0;
  EXPECT_EQ(files_.ReplaceTogether(outputs, failed), ReplaceResult::kFailed);
  EXPECT_EQ(failed, 1u);
  EXPECT_EQ(Read("fix.ips"), "old ips");
  EXPECT_EQ(Names(), "fix.ips ");
}

}  // namespace

}  // namespace kresp
