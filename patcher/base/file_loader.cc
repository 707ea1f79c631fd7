/*
 * Brings whole files into memory, as an owned block or as a view of bytes the store already holds.
 * Both ways fall back on ReadOpenFile, which takes the store's own block if offered and copies
 * otherwise. Failures come back as a ReadResult; only LoadWholeFile turns them into printed text
 * and a PatchError.
 */
#include "file_loader.h"

#include <climits>

#include "messages.h"
#include "patch_error.h"

namespace kresp {

namespace {

ReadResult CannotRead(InputFile& file, LoadedFile& loaded) {
  loaded.failure = file.Failure();
  return ReadResult::kCannotRead;
}

ReadResult ReadOpenFile(FileSystem& files, InputFile* file, LoadedFile& loaded) {
  if (!file) {
    loaded.failure = files.LastFailure();
    return ReadResult::kCannotOpen;
  }
  const int64_t length = file->Length();
  if (length == 0) {
    loaded.failure = {FileFailureKind::kEmpty};
    return ReadResult::kCannotRead;
  }
  // Keeps the int32_t casts below exact: 2147483647 bytes pass, one more is refused.
  if (length < 0 || length > INT32_MAX) return CannotRead(*file, loaded);
  if (OwnedBlock taken = file->TakeBlock()) {
    loaded.bytes = std::move(taken);
    loaded.length = static_cast<int32_t>(length);
    return ReadResult::kOk;
  }
  OwnedBlock block(AllocateBlock(static_cast<size_t>(length)));
  if (!block) return ReadResult::kNoMemory;
  int64_t got = 0;
  // A read may give less than asked: with length 10 and 4 bytes got, the next asks for 6 at offset
  // 4. Ending early is a failure.
  while (got < length) {
    const ptrdiff_t n = file->Read(block.get() + got, static_cast<size_t>(length - got));
    if (n <= 0) return CannotRead(*file, loaded);
    got += n;
  }
  loaded.bytes = std::move(block);
  loaded.length = static_cast<int32_t>(length);
  return ReadResult::kOk;
}

}  // namespace

ReadResult ReadWholeFile(FileSystem& files, const char* path, PathSource source,
                         LoadedFile& loaded) {
  // The temporary file object lives until this full expression ends, so the raw pointer stays
  // valid throughout the call.
  return ReadOpenFile(files, files.Open(path, source).get(), loaded);
}

ReadResult ViewWholeFile(FileSystem& files, const char* path, PathSource source,
                         ViewedFile& viewed) {
  std::unique_ptr<InputFile> file = files.Open(path, source);
  const std::span<const uint8_t> held = file ? file->HeldBytes() : std::span<const uint8_t>();
  // A null file or an empty one also lands here, so that ReadOpenFile reports the reason.
  if (held.empty() || held.size() > INT32_MAX) {
    const ReadResult result = ReadOpenFile(files, file.get(), viewed.copy);
    viewed.bytes = {viewed.copy.bytes.get(), static_cast<size_t>(viewed.copy.length)};
    return result;
  }
  // The span points into the store's memory, so the file must be kept open with it.
  viewed.held = std::move(file);
  viewed.bytes = held;
  return ReadResult::kOk;
}

LoadedFile LoadWholeFile(Console& console, FileSystem& files, const char* path) {
  LoadedFile loaded;
  switch (ReadWholeFile(files, path, PathSource::kScript, loaded)) {
    case ReadResult::kCannotOpen:
      Print(console, msg::kLoadCannotOpenContext, path);
      throw PatchError{msg::kLoadCannotOpen, path, false, loaded.failure};
    case ReadResult::kCannotRead:
      // "i" before the path is this message's own form, not a slip.
      Print(console, msg::kLoadCannotReadContext, path);
      throw PatchError{msg::kLoadCannotRead, path, false, loaded.failure};
    case ReadResult::kNoMemory:
      Print(console, msg::kLoadCannotOpenContext, path);
      throw PatchError{msg::kOutOfMemory};
    case ReadResult::kOk: break;
  }
  return loaded;
}

}  // namespace kresp
