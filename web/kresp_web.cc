// The entry points of the browser module: the patcher and the script maker.
// web/page/kresp.js sets up a run (its files and empty folders), runs it and
// reads back its standard output and the files it wrote, then frees it.
// Every run gets a fresh directory.

#include <emscripten/emscripten.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bps.h"
#include "checksum.h"
#include "console.h"
#include "diagnosis.h"
#include "digests.h"
#include "kresp_main.h"
#include "kresp_make_main.h"
#include "memory_console.h"
#include "memory_file_system.h"
#include "messages.h"
#include "named_files.h"
#include "patch_commands.h"
#include "shift_jis.h"
#include "ups.h"

namespace kresp {

namespace {

// Notes the names it writes, so that only those go back to the page: the
// page already holds every file it gave, and a run never changes one in place.
class WebFileSystem : public MemoryFileSystem {
 public:
  ReplaceResult Replace(const char* path, const uint8_t* bytes, size_t count) override {
    const ReplaceResult result = MemoryFileSystem::Replace(path, bytes, count);
    if (result == ReplaceResult::kReplaced) written.insert(Identity(path));
    return result;
  }

  std::set<std::string> written;
};

using FileEntry = decltype(MemoryFileSystem::files)::value_type;

struct WebRun {
  WebFileSystem files;
  std::string output;
  std::string details;
  // The same texts in English, for a page that shows both languages.
  std::string outputEnglish;
  std::string detailsEnglish;
  long unansweredAt = -1;
  std::vector<const FileEntry*> written;
  // How a run of the patcher or the maker ended.
  KrespOutcome outcome;
};

std::unique_ptr<WebRun> run;

using ProgramMain = KrespOutcome(Console&, FileSystem&, int, const char* const*);

int RunProgram(ProgramMain* main, int argc, const char* const* argv, const uint8_t* input,
               size_t inputSize) {
  // The page gets the bytes a pipe gets, whatever they are made of.
  MemoryConsole console(std::string_view(reinterpret_cast<const char*>(input), inputSize));
  MemoryConsole english;
  english.language = Language::kEnglish;
  console.twin = &english;
  run->outcome = main(console, run->files, argc, argv);
  run->unansweredAt = console.UnansweredAt();
  run->output = std::move(console.output);
  run->details = std::move(console.details);
  run->outputEnglish = std::move(english.output);
  run->detailsEnglish = std::move(english.details);
  for (const std::string& name : run->files.written) {
    run->written.push_back(&*run->files.files.find(name));
  }
  return run->outcome.status;
}

// The outcome's values that KrespWebOutcomeNumber gives, by index.
enum class OutcomeNumber {
  kSlipLikely,
  kCompared,
  kExpectedValue,
  kActualValue,
  kQuestionUnanswered,
  kScriptLine,
  kScriptFromCommandLine,
  kFileFromCommandLine,
  kFailureKind,
  kFailureCode,
  kIpsRecord,
  kIpsRecordOffset,
};

// CRC-32, MD5 and SHA-1, one a line.
std::string DigestLines(const DigestValues& values) {
  return Crc32Hex(values.crc32) + "\n" + HexBytes(values.md5, sizeof values.md5) + "\n" +
         HexBytes(values.sha1, sizeof values.sha1);
}

std::string digestText;
std::string namedFilesText;
std::vector<uint32_t> expectedValues;
std::string verdictText;

// A JSON string of UTF-8 text.
std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
      json += escaped;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

std::string IdentityJson(const FileIdentity& identity) {
  std::string json = "{\"size\":" + std::to_string(identity.size) +
                     ",\"crc32\":" + JsonString(Crc32Hex(identity.crc32)) + ",\"sha1\":";
  json += identity.sha1 ? JsonString(HexBytes(identity.sha1->data(), identity.sha1->size()))
                        : std::string("null");
  return json + "}";
}

}  // namespace

extern "C" {

// Starts the setup of a run in a fresh, empty directory.
EMSCRIPTEN_KEEPALIVE void KrespWebNewRun() {
  run.reset();
  run = std::make_unique<WebRun>();
}

// Adds a file of size bytes and returns where its bytes go.
EMSCRIPTEN_KEEPALIVE uint8_t* KrespWebAddFile(const char* name, size_t size) {
  std::vector<uint8_t>& bytes = run->files.files[name];
  bytes.resize(size);
  return bytes.data();
}

EMSCRIPTEN_KEEPALIVE void KrespWebAddDirectory(const char* name) {
  run->files.directories.insert(name);
}

// Runs the patcher (KrespWebRun) or the script maker (KrespWebRunMake) as
// from a command line and returns its exit status; its standard output and
// the files it wrote stay for the calls below.
EMSCRIPTEN_KEEPALIVE int KrespWebRun(int argc, const char* const* argv, const uint8_t* input,
                                     size_t inputSize) {
  return RunProgram(RunKresp, argc, argv, input, inputSize);
}

EMSCRIPTEN_KEEPALIVE int KrespWebRunMake(int argc, const char* const* argv, const uint8_t* input,
                                         size_t inputSize) {
  return RunProgram(RunKrespMake, argc, argv, input, inputSize);
}

EMSCRIPTEN_KEEPALIVE const char* KrespWebOutput() { return run->output.data(); }
EMSCRIPTEN_KEEPALIVE size_t KrespWebOutputSize() { return run->output.size(); }
// The details of a refusal, which the native programs write to standard error.
EMSCRIPTEN_KEEPALIVE const char* KrespWebDetails() { return run->details.data(); }
EMSCRIPTEN_KEEPALIVE size_t KrespWebDetailsSize() { return run->details.size(); }
// Both again in English, whatever language the run printed in.
EMSCRIPTEN_KEEPALIVE const char* KrespWebOutputEnglish() { return run->outputEnglish.data(); }
EMSCRIPTEN_KEEPALIVE size_t KrespWebOutputEnglishSize() { return run->outputEnglish.size(); }
EMSCRIPTEN_KEEPALIVE const char* KrespWebDetailsEnglish() { return run->detailsEnglish.data(); }
EMSCRIPTEN_KEEPALIVE size_t KrespWebDetailsEnglishSize() { return run->detailsEnglish.size(); }

// The outcome of the last run of the patcher or the maker, as plain values: the failure's
// message id ("" when it did not fail), the script and the file the failure
// names ("" when none), and the numbers of OutcomeNumber.
EMSCRIPTEN_KEEPALIVE const char* KrespWebOutcomeMessage() {
  return run->outcome.failure ? run->outcome.failure->text.name : "";
}
EMSCRIPTEN_KEEPALIVE const char* KrespWebOutcomeScript() {
  return run->outcome.failure ? run->outcome.failure->script.c_str() : "";
}
EMSCRIPTEN_KEEPALIVE const char* KrespWebOutcomeFile() {
  return run->outcome.failure ? run->outcome.failure->file.c_str() : "";
}
EMSCRIPTEN_KEEPALIVE double KrespWebOutcomeNumber(int which) {
  const KrespOutcome& outcome = run->outcome;
  static const PatchError none{msg::kErrorText};
  const PatchError& failure = outcome.failure ? *outcome.failure : none;
  switch (static_cast<OutcomeNumber>(which)) {
    case OutcomeNumber::kSlipLikely: return outcome.slipLikely;
    case OutcomeNumber::kCompared: return outcome.compared;
    case OutcomeNumber::kExpectedValue: return outcome.expectedValue;
    case OutcomeNumber::kActualValue: return outcome.actualValue;
    case OutcomeNumber::kQuestionUnanswered: return outcome.questionUnanswered;
    case OutcomeNumber::kScriptLine: return static_cast<double>(failure.scriptLine);
    case OutcomeNumber::kScriptFromCommandLine: return failure.scriptFromCommandLine;
    case OutcomeNumber::kFileFromCommandLine: return failure.fileFromCommandLine;
    case OutcomeNumber::kFailureKind: return static_cast<int>(failure.failure.kind);
    case OutcomeNumber::kFailureCode: return failure.failure.code;
    case OutcomeNumber::kIpsRecord: return failure.ipsRecord;
    case OutcomeNumber::kIpsRecordOffset: return failure.ipsRecordOffset;
  }
  return 0;
}
EMSCRIPTEN_KEEPALIVE long KrespWebUnansweredAt() { return run->unansweredAt; }

// The files the run wrote, in name order.
EMSCRIPTEN_KEEPALIVE size_t KrespWebWrittenCount() { return run->written.size(); }
EMSCRIPTEN_KEEPALIVE const char* KrespWebWrittenName(size_t i) {
  return run->written[i]->first.c_str();
}
EMSCRIPTEN_KEEPALIVE const uint8_t* KrespWebWrittenBytes(size_t i) {
  return run->written[i]->second.data();
}
EMSCRIPTEN_KEEPALIVE size_t KrespWebWrittenSize(size_t i) { return run->written[i]->second.size(); }

// Frees the last run's files once the page has taken what it needs.
EMSCRIPTEN_KEEPALIVE void KrespWebEndRun() { run.reset(); }

// The check value the checksum commands compare, for a whole image.
EMSCRIPTEN_KEEPALIVE uint32_t KrespWebCheckValue(const uint8_t* image, int32_t length) {
  return ImageHash(image, length);
}

// What a file is as the patcher takes it in a script's place
// (RecognisePatch): the format's name, or empty for a script.
EMSCRIPTEN_KEEPALIVE const char* KrespWebPatchFormat(const uint8_t* bytes, int32_t length) {
  switch (RecognisePatch(bytes, length)) {
    case PatchFormat::kNone: return "";
    case PatchFormat::kIps: return "ips";
    case PatchFormat::kBps: return "bps";
    case PatchFormat::kUps: return "ups";
    case PatchFormat::kEbp: return "ebp";
    case PatchFormat::kPpf: return "ppf";
    case PatchFormat::kAps: return "aps";
    case PatchFormat::kBdf: return "bsdiff";
    case PatchFormat::kVcdiff: return "xdelta";
  }
  return "";
}

// An image's CRC-32, MD5 and SHA-1, one a line, then for an iNES image the
// same three without its header; valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* KrespWebDigests(const uint8_t* image, size_t length) {
  const ImageDigests digests = DigestsOfImage(image, length);
  digestText = DigestLines(digests.whole);
  if (digests.headerless) digestText += "\n" + DigestLines(*digests.headerless);
  return digestText.c_str();
}

// The files a script names (NamedFiles), each as 'i' for an included script
// or 'f' for a file, the name as the script gives it (Shift_JIS) and a NUL,
// then the one of the given names that a run opens for it (empty for none)
// and a NUL. names holds the page's file names, each ended by a NUL. Valid
// until the next call, KrespWebNamedFilesSize its length.
EMSCRIPTEN_KEEPALIVE const char* KrespWebNamedFiles(const uint8_t* script, size_t size,
                                                    const char* names, size_t namesSize) {
  MemoryFileSystem files;
  for (const char* name = names; name < names + namesSize; name += std::strlen(name) + 1) {
    if (*name != '\0') files.files[name];
  }
  HeldFile file({script, size});
  namedFilesText.clear();
  for (const NamedFile& named : NamedFiles(file)) {
    namedFilesText += named.script ? 'i' : 'f';
    namedFilesText += named.name;
    namedFilesText += '\0';
    if (auto opened = files.Open(named.name.c_str(), PathSource::kScript)) {
      namedFilesText += opened->Identity();
    }
    namedFilesText += '\0';
  }
  return namedFilesText.data();
}
EMSCRIPTEN_KEEPALIVE size_t KrespWebNamedFilesSize() { return namedFilesText.size(); }

// The check values a script's \hash_pre lines expect (ExpectedCheckValues);
// valid until the next call, KrespWebExpectedCheckValuesCount their number.
EMSCRIPTEN_KEEPALIVE const uint32_t* KrespWebExpectedCheckValues(const uint8_t* script,
                                                                 size_t size) {
  HeldFile file({script, size});
  expectedValues = ExpectedCheckValues(file);
  return expectedValues.data();
}
EMSCRIPTEN_KEEPALIVE size_t KrespWebExpectedCheckValuesCount() { return expectedValues.size(); }

// The verdict on an image against a script or a BPS or UPS patch, as JSON:
// verdict, reason (the message id of the cause), likely, sizeDifference,
// found and expected (size, crc32, sha1; expected also name and
// headerless, or null). Valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* KrespWebVerdict(const uint8_t* image, size_t length,
                                                 const uint8_t* script, size_t size) {
  Expectation expectation;
  const auto patchLength = static_cast<int32_t>(std::min<size_t>(size, INT32_MAX));
  try {
    switch (RecognisePatch(script, patchLength)) {
      case PatchFormat::kBps: expectation = ExpectationOfPatch(ReadBps(script, patchLength)); break;
      case PatchFormat::kUps: expectation = ExpectationOfPatch(ReadUps(script, patchLength)); break;
      // The other formats carry no whole-file identity of their source.
      case PatchFormat::kIps:
      case PatchFormat::kEbp:
      case PatchFormat::kPpf:
      case PatchFormat::kAps:
      case PatchFormat::kBdf:
      case PatchFormat::kVcdiff: break;
      case PatchFormat::kNone: {
        HeldFile file({script, size});
        expectation = ReadExpectation(file);
        break;
      }
    }
  } catch (const PatchError&) {
    expectation = {};
  }
  const Diagnosis diagnosis = DiagnoseImage(image, length, expectation);
  verdictText = "{\"verdict\":" + JsonString(VerdictName(diagnosis.verdict)) +
                ",\"reason\":" + JsonString(VerdictMessage(diagnosis.verdict).name) +
                ",\"likely\":" + (diagnosis.likely ? "true" : "false") +
                ",\"sizeDifference\":" + std::to_string(diagnosis.sizeDifference) +
                ",\"found\":" + IdentityJson(diagnosis.found) + ",\"expected\":";
  if (diagnosis.expected) {
    std::string expected = IdentityJson(diagnosis.expected->identity);
    expected.pop_back();
    verdictText += expected + ",\"name\":" + JsonString(ShiftJisToUtf8(diagnosis.expected->name)) +
                   ",\"headerless\":" + (diagnosis.expected->headerless ? "true" : "false") + "}";
  } else {
    verdictText += "null";
  }
  verdictText += "}";
  return verdictText.c_str();
}

// The patcher's texts in both languages, the Japanese in Shift_JIS, with
// their ids, so that the page words an outcome from its message id.
EMSCRIPTEN_KEEPALIVE size_t KrespWebMessageCount() { return std::size(msg::kAll); }
EMSCRIPTEN_KEEPALIVE const char* KrespWebMessageId(size_t i) { return msg::kAll[i]->name; }
EMSCRIPTEN_KEEPALIVE const char* KrespWebMessageJapanese(size_t i) { return msg::kAll[i]->ja; }
EMSCRIPTEN_KEEPALIVE const char* KrespWebMessageEnglish(size_t i) { return msg::kAll[i]->en; }

}  // extern "C"

}  // namespace kresp
