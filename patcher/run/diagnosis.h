#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "digests.h"
#include "file_system.h"
#include "message.h"
#include "patch_facts.h"

namespace kresp {

// What tells one file from another in lists of known-good dumps. A BPS or
// UPS patch gives size and CRC-32 alone.
struct FileIdentity {
  uint64_t size = 0;
  uint32_t crc32 = 0;
  std::optional<std::array<uint8_t, 20>> sha1;

  // Equal size and CRC-32, and equal SHA-1 where both have one.
  bool Same(const FileIdentity& other) const;
};

FileIdentity IdentityOf(const uint8_t* bytes, size_t count);
FileIdentity IdentityOfDigests(const DigestValues& values);

// What a script's identity line says a file is to the patch.
enum class KnownRole {
  kOriginal,  // \id_original: what the patch was made from
  kAccepted,  // \id_accept: another image the patch also takes
  kModified,  // \id_modified: what the patch makes
  kRelease,   // \id_release: what an earlier release of the patch made
};

struct KnownFile {
  KnownRole role = KnownRole::kOriginal;
  bool headerless = false;  // the values leave out an iNES header
  FileIdentity identity;
  std::string name;  // as the line gives it (Shift_JIS); may be empty
};

// Everything a script or a patch file says of the image it wants.
struct Expectation {
  std::vector<KnownFile> files;
  std::optional<uint32_t> checkValue;   // the first \hash_pre's
  std::optional<uint32_t> resultCheck;  // the last \hash_res's
};

// The arguments of an identity line, "SIZE CRC32 SHA1 NAME" (NAME only on
// the lines of a whole file): decimal size, 8 and 40 hex digits. False for
// anything else; the headerless lines take no name.
bool ParseIdentityArgs(std::string_view args, bool withName, FileIdentity& identity,
                       std::string& name);

// The same arguments as kresp-make writes them.
std::string IdentityArgs(const FileIdentity& identity);

// The identity lines of a script, with \hash_pre's and the last \hash_res's
// check values, read as a run reads its lines, with names kept as written.
// Lines that do not read are left out (kresp-make --check reports them).
// Included scripts are not followed. Throws PatchError on a read error.
Expectation ReadExpectation(InputFile& script);

// What a BPS or UPS patch says of its source and its result.
Expectation ExpectationOfPatch(const PatchFacts& facts);

// Why an image is not what the patch expects, from the most to the least
// certain cause.
enum class Verdict {
  kMatches,            // the original or an accepted image
  kHeaderReplaced,     // only the iNES header differs: safe to go on
  kAlreadyPatched,     // the patch's own result
  kEarlierRelease,     // the result of an earlier release
  kHeaderMissing,      // the iNES header that the patch counts is missing
  kHeaderExtra,        // an iNES header that the patch does not expect
  kCopierHeaderExtra,  // 512 bytes of a copier header in front
  kCopierHeaderMissing,
  kOverdump,      // the expected image, then more bytes
  kCutShort,      // shorter than expected: trimmed or a broken download
  kAnotherImage,  // another revision, region or a damaged dump
  kUnknown,       // the script holds no identity to compare with
};

struct Diagnosis {
  Verdict verdict = Verdict::kUnknown;
  // Found by its values alone, but not confirmed by a digest: the cause is
  // the likely one.
  bool likely = false;
  FileIdentity found;
  std::optional<KnownFile> expected;  // the file the verdict is about
  uint64_t sizeDifference = 0;        // bytes more or fewer than expected
};

Diagnosis DiagnoseImage(const uint8_t* bytes, size_t count, const Expectation& expectation);

// The message that says a verdict's cause and what to do.
const Message& VerdictMessage(Verdict verdict);

// A verdict's name for the page's API ("matches", "header-only", ...).
const char* VerdictName(Verdict verdict);

// Prints the cause and what to do, with the expected and the found values,
// as details (standard error), before a question about going on; nothing
// for an unknown cause.
void ExplainMismatch(Console& console, const Diagnosis& diagnosis);

}  // namespace kresp
