#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "file_loader.h"
#include "memory_console.h"
#include "memory_file_system.h"
#include "messages.h"
#include "test_support.h"

namespace kresp {

namespace {

// The files of a MemoryFileSystem, read as from a store that holds nothing
// in memory, as a disk does.
class ReadOnlyStore : public FileSystem {
 public:
  explicit ReadOnlyStore(MemoryFileSystem& files) : files_(files) {}

  std::unique_ptr<InputFile> Open(const char* path, PathSource source) override {
    std::unique_ptr<InputFile> file = files_.Open(path, source);
    if (!file) return nullptr;
    return std::make_unique<Unheld>(std::move(file));
  }
  ReplaceResult Replace(const char*, const uint8_t*, size_t) override {
    return ReplaceResult::kFailed;
  }

 private:
  class Unheld : public InputFile {
   public:
    explicit Unheld(std::unique_ptr<InputFile> file) : file_(std::move(file)) {}
    ptrdiff_t Read(uint8_t* buffer, size_t count) override { return file_->Read(buffer, count); }
    int64_t Length() override { return file_->Length(); }

   private:
    std::unique_ptr<InputFile> file_;
  };

  MemoryFileSystem& files_;
};

MemoryFileSystem Store() {
  MemoryFileSystem files;
  files.files["a.bin"] = {1, 2, 3};
  files.files["empty.bin"] = {};
  return files;
}

// A file held in memory is read where it is, with no copy; any other is
// copied into a block of its own. Either way the bytes are the file's.
TEST(ViewWholeFileTest, ReadsHeldBytesInPlaceAndCopiesOthers) {
  MemoryFileSystem files = Store();
  ViewedFile held;
  ASSERT_EQ(ViewWholeFile(files, "a.bin", PathSource::kCommandLine, held), ReadResult::kOk);
  EXPECT_EQ(held.bytes.data(), files.files["a.bin"].data());
  EXPECT_FALSE(held.copy.bytes);

  ReadOnlyStore disk(files);
  ViewedFile copied;
  ASSERT_EQ(ViewWholeFile(disk, "a.bin", PathSource::kCommandLine, copied), ReadResult::kOk);
  EXPECT_EQ(copied.bytes.data(), copied.copy.bytes.get());
  EXPECT_EQ(std::vector<uint8_t>(copied.bytes.begin(), copied.bytes.end()),
            (std::vector<uint8_t>{1, 2, 3}));
}

// A file that is missing or empty is refused as ReadWholeFile refuses it,
// from either store.
TEST(ViewWholeFileTest, RefusesAsReadWholeFile) {
  MemoryFileSystem files = Store();
  ReadOnlyStore disk(files);
  for (FileSystem* store : {static_cast<FileSystem*>(&files), static_cast<FileSystem*>(&disk)}) {
    for (const char* path : {"missing.bin", "empty.bin"}) {
      SCOPED_TRACE(path);
      LoadedFile loaded;
      ViewedFile viewed;
      const ReadResult read = ReadWholeFile(*store, path, PathSource::kCommandLine, loaded);
      EXPECT_NE(read, ReadResult::kOk);
      EXPECT_EQ(ViewWholeFile(*store, path, PathSource::kCommandLine, viewed), read);
    }
  }
}

class LoadWholeFileTest : public MemoryFilesTest {
 protected:
  MemoryConsole console;
};

TEST_F(LoadWholeFileTest, RefusesMissingAndEmptyFilesByName) {
  PutFile("empty.bin", "");
  EXPECT_STREQ(ErrorOf([&] { LoadWholeFile(console, files, "none.bin"); }),
               msg::kLoadCannotOpen.ja);
  EXPECT_STREQ(ErrorOf([&] { LoadWholeFile(console, files, "empty.bin"); }),
               msg::kLoadCannotRead.ja);
  EXPECT_EQ(console.output, Fill(msg::kLoadCannotOpenContext.ja, "none.bin") +
                                Fill(msg::kLoadCannotReadContext.ja, "empty.bin"));
}

TEST_F(LoadWholeFileTest, ReadsEveryByte) {
  const std::string bytes = Counting(300) + std::string("\r\n\x1a\r", 4);
  PutFile("data.bin", bytes);
  LoadedFile loaded = LoadWholeFile(console, files, "data.bin");
  ASSERT_EQ(loaded.length, static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(loaded.bytes.get()), bytes.size()), bytes);
}

}  // namespace

}  // namespace kresp
