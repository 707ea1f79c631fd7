/*
 * Compares an image with what a script or a patch file says of the files it knows, and names the
 * likeliest cause of a difference. ReadExpectation or ExpectationOfPatch collects the known files
 * and check values, DiagnoseImage turns them and the image into a Diagnosis, and ExplainMismatch
 * prints it. DiagnoseImage tries exact identities first, then check values, then added or missing
 * headers, and last the size alone, so a weaker sign cannot hide a stronger one. A verdict that no
 * identity confirms is marked as likely.
 */
#include "diagnosis.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "arguments.h"
#include "checksum.h"
#include "digests.h"
#include "keywords.h"
#include "line_reader.h"
#include "messages.h"

namespace kresp {

namespace {

// A copier's header: what old disk drives put before a cartridge's image.
constexpr size_t kCopierHeaderLength = 512;

// Ties an identity keyword to the role of the file it describes and to whether its values leave
// out the iNES header.
struct IdentityKind {
  Keyword keyword;
  KnownRole role;
  bool headerless;
};
constexpr IdentityKind kIdentityKinds[] = {
    {Keyword::kIdOriginal, KnownRole::kOriginal, false},
    {Keyword::kIdOriginalHeaderless, KnownRole::kOriginal, true},
    {Keyword::kIdModified, KnownRole::kModified, false},
    {Keyword::kIdModifiedHeaderless, KnownRole::kModified, true},
    {Keyword::kIdAccept, KnownRole::kAccepted, false},
    {Keyword::kIdRelease, KnownRole::kRelease, false},
};

// Returns null for a keyword that is no identity line, which is how ReadExpectation passes over
// other commands.
const IdentityKind* KindOf(Keyword keyword) {
  for (const IdentityKind& kind : kIdentityKinds) {
    if (kind.keyword == keyword) return &kind;
  }
  return nullptr;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Cuts the next word off the front of text, with the blanks before it. At the end of the text it
// returns an empty word, which both number readers below refuse.
std::string_view NextWord(std::string_view& text) {
  size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  size_t end = at;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  const std::string_view word = text.substr(at, end - at);
  text.remove_prefix(end);
  return word;
}

// Takes exactly two digits for each byte, the high one first, so "1F" gives 0x1F. On a bad digit
// the bytes before it have already been written.
bool ReadHexWord(std::string_view word, uint8_t* bytes, size_t count) {
  if (word.size() != count * 2) return false;
  for (size_t i = 0; i < count; ++i) {
    const int high = HexDigit(word[2 * i]);
    const int low = HexDigit(word[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

bool ReadDecimalWord(std::string_view word, uint64_t& value) {
  // Twelve digits at most keep the value far below the limit of 64 bits, so the sum below cannot
  // overflow.
  if (word.empty() || word.size() > 12) return false;
  value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

// A headerless line describes a file that does have an iNES header, which its values leave out.
// Such a line is therefore the one that calls for a header.
bool ExpectsHeader(const KnownFile& file) { return file.headerless; }

// Accepted images count as originals, since the patch takes them too.
bool IsOriginal(const KnownFile& file) {
  return file.role == KnownRole::kOriginal || file.role == KnownRole::kAccepted;
}

// The values of an image without its first skip bytes.
std::optional<FileIdentity> IdentityAfter(const uint8_t* bytes, size_t count, size_t skip) {
  // An image that ends within the skipped bytes has no identity, so it cannot match anything.
  if (count <= skip) return std::nullopt;
  return IdentityOf(bytes + skip, count - skip);
}

}  // namespace

// A missing SHA-1 on either side leaves size and CRC-32 to decide, as with the files from
// ExpectationOfPatch.
bool FileIdentity::Same(const FileIdentity& other) const {
  if (size != other.size || crc32 != other.crc32) return false;
  return !sha1 || !other.sha1 || *sha1 == *other.sha1;
}

FileIdentity IdentityOfDigests(const DigestValues& values) {
  // The empty array gives the optional a value, so that the copy below has storage to write to.
  FileIdentity identity{values.length, values.crc32, std::array<uint8_t, 20>{}};
  std::memcpy(identity.sha1->data(), values.sha1, sizeof values.sha1);
  return identity;
}

FileIdentity IdentityOf(const uint8_t* bytes, size_t count) {
  Digests digests;
  // An identity holds no MD5, so the work of computing it is saved.
  digests.withMd5 = false;
  AddToDigests(digests, bytes, count);
  return IdentityOfDigests(FinishDigests(digests));
}

// Reads the words from left to right, each NextWord call shortening args, so the order of the
// calls is the order of the fields. What remains after the third word, trimmed of blanks at both
// ends, is the name and may itself hold blanks. On failure identity and name keep their old
// values.
bool ParseIdentityArgs(std::string_view args, bool withName, FileIdentity& identity,
                       std::string& name) {
  std::array<uint8_t, 4> crc{};
  std::array<uint8_t, 20> sha1{};
  uint64_t size = 0;
  if (!ReadDecimalWord(NextWord(args), size) || !ReadHexWord(NextWord(args), crc.data(), 4) ||
      !ReadHexWord(NextWord(args), sha1.data(), sha1.size())) {
    return false;
  }
  while (!args.empty() && IsBlank(args.front())) args.remove_prefix(1);
  while (!args.empty() && IsBlank(args.back())) args.remove_suffix(1);
  // Refuses both a missing name where one is due and extra text where none is allowed.
  if (withName == args.empty()) return false;
  // The CRC's first two digits are its highest byte: "1234ABCD" becomes 0x1234ABCD.
  identity = {size, static_cast<uint32_t>(crc[0] << 24 | crc[1] << 16 | crc[2] << 8 | crc[3]),
              sha1};
  name = args;
  return true;
}

// Without a SHA-1 the result has two fields only, which ParseIdentityArgs does not accept back.
std::string IdentityArgs(const FileIdentity& identity) {
  std::string args = std::to_string(identity.size);
  args.append(" ").append(Crc32Hex(identity.crc32));
  if (identity.sha1)
    args.append(" ").append(HexBytes(identity.sha1->data(), identity.sha1->size()));
  return args;
}

// Keeps two copies of each line: the normalized one finds the keyword and the check values, the
// raw one gives the identity fields, so that names stay as written.
Expectation ReadExpectation(InputFile& script) {
  Expectation expectation;
  auto reader = std::make_unique<LineReader>(script);
  auto raw = std::make_unique<char[]>(kLinePieceBytes + 1);
  auto line = std::make_unique<char[]>(kLinePieceBytes + 1);
  while (size_t length = reader->ReadLine(raw.get())) {
    if (raw[length - 1] == '\n') raw[--length] = '\0';
    // The extra byte copies the terminating NUL as well.
    std::memcpy(line.get(), raw.get(), length + 1);
    NormalizeLine(line.get());
    CommandLine command;
    if (!MatchKeyword(line.get(), command)) continue;
    const char* p = command.args;
    int32_t value = 0;
    // Only the first \hash_pre that reads is kept, while each later \hash_res replaces the one
    // before. A line that fails here goes on to KindOf, which has no entry for it.
    if (command.keyword == Keyword::kHashPre && !expectation.checkValue && ScanHex(p, value)) {
      expectation.checkValue = static_cast<uint32_t>(value);
    } else if (command.keyword == Keyword::kHashRes && ScanHex(p, value)) {
      expectation.resultCheck = static_cast<uint32_t>(value);
    } else if (const IdentityKind* kind = KindOf(command.keyword)) {
      // The name as written: normalization lowers capitals and merges blanks.
      std::string_view rest(raw.get(), length);
      // Drops the keyword, so that rest begins at the size.
      NextWord(rest);
      KnownFile file{kind->role, kind->headerless, {}, {}};
      if (ParseIdentityArgs(rest, !kind->headerless, file.identity, file.name)) {
        expectation.files.push_back(std::move(file));
      }
    }
  }
  return expectation;
}

// These files have neither SHA-1 nor name, so they are compared by size and CRC-32 and shown as
// unnamed.
Expectation ExpectationOfPatch(const PatchFacts& facts) {
  Expectation expectation;
  expectation.files.push_back(
      {KnownRole::kOriginal, false, {facts.sourceSize, facts.sourceCrc, std::nullopt}, {}});
  expectation.files.push_back(
      {KnownRole::kModified, false, {facts.targetSize, facts.targetCrc, std::nullopt}, {}});
  return expectation;
}

// Runs from the surest test to the weakest and returns at the first that fits; changing the order
// of the steps changes verdicts. When no original and no check value is known and nothing has
// matched, the verdict stays kUnknown.
Diagnosis DiagnoseImage(const uint8_t* bytes, size_t count, const Expectation& expectation) {
  Diagnosis diagnosis;
  diagnosis.found = IdentityOf(bytes, count);
  const bool hasHeader = HasInesHeader(bytes, count);
  const std::optional<FileIdentity> body =
      hasHeader ? IdentityAfter(bytes, count, kInesHeaderLength) : std::nullopt;
  // Records the verdict with the file it is about and returns a copy of the whole diagnosis, so
  // each caller can return it directly.
  auto verdict = [&](Verdict v, const KnownFile& file, bool likely = false) {
    diagnosis.verdict = v;
    diagnosis.expected = file;
    diagnosis.likely = likely;
    return diagnosis;
  };

  // The image is one that the lines name, whole or but for its header.
  for (const KnownFile& file : expectation.files) {
    const std::optional<FileIdentity>& mine =
        file.headerless ? body : std::optional<FileIdentity>(diagnosis.found);
    // A headerless line is passed over when the image has no header to take off. The first
    // matching line wins, so the order of the script's lines decides when several fit.
    if (!mine || !mine->Same(file.identity)) continue;
    switch (file.role) {
      case KnownRole::kModified: return verdict(Verdict::kAlreadyPatched, file);
      case KnownRole::kRelease: return verdict(Verdict::kEarlierRelease, file);
      case KnownRole::kOriginal:
      case KnownRole::kAccepted:
        // Equal values without the header show that the contents are right and only the header may
        // differ.
        return verdict(file.headerless ? Verdict::kHeaderReplaced : Verdict::kMatches, file);
    }
  }
  const uint32_t checkValue = ImageHash(bytes, static_cast<int32_t>(count));
  const bool knowsOriginal = std::any_of(expectation.files.begin(), expectation.files.end(),
                                         [](const KnownFile& f) { return IsOriginal(f); });
  // A check value is consulted only when no original is named, since a named identity has already
  // failed to match above. It is weaker evidence, hence likely.
  if (!knowsOriginal && expectation.checkValue && checkValue == *expectation.checkValue) {
    diagnosis.verdict = Verdict::kMatches;
    diagnosis.likely = true;
    return diagnosis;
  }
  const bool knowsResult =
      std::any_of(expectation.files.begin(), expectation.files.end(),
                  [](const KnownFile& f) { return f.role == KnownRole::kModified; });
  if (!knowsResult && expectation.resultCheck && checkValue == *expectation.resultCheck) {
    diagnosis.verdict = Verdict::kAlreadyPatched;
    diagnosis.likely = true;
    return diagnosis;
  }

  // A header too many or too few.
  const std::optional<FileIdentity> afterCopier = IdentityAfter(bytes, count, kCopierHeaderLength);
  for (const KnownFile& file : expectation.files) {
    if (!IsOriginal(file)) continue;
    // The values leave out the header, yet they fit the image from its first byte on, so the
    // header is absent.
    if (ExpectsHeader(file) && !hasHeader && diagnosis.found.Same(file.identity)) {
      return verdict(Verdict::kHeaderMissing, file);
    }
    // The values cover the whole file, yet they fit only what follows the image's header, so that
    // header is surplus.
    if (!ExpectsHeader(file) && body && body->Same(file.identity)) {
      return verdict(Verdict::kHeaderExtra, file);
    }
    if (afterCopier && !ExpectsHeader(file) && afterCopier->Same(file.identity)) {
      return verdict(Verdict::kCopierHeaderExtra, file);
    }
  }

  // The first original named decides the sizes.
  const auto original = std::find_if(expectation.files.begin(), expectation.files.end(),
                                     [](const KnownFile& f) { return IsOriginal(f); });
  if (original == expectation.files.end()) {
    // With neither an original nor a check value there is nothing to measure against, but the
    // values found are still returned.
    if (!expectation.checkValue) return diagnosis;
    // The check value leaves out the first 16 bytes: an image without its
    // header gives the expected one from its first byte on.
    if (!hasHeader && PseudoHash(bytes, static_cast<int32_t>(count)) == *expectation.checkValue) {
      diagnosis.verdict = Verdict::kHeaderMissing;
      diagnosis.likely = true;
    } else if (count > kCopierHeaderLength &&
               ImageHash(bytes + kCopierHeaderLength,
                         static_cast<int32_t>(count - kCopierHeaderLength)) ==
                   *expectation.checkValue) {
      diagnosis.verdict = Verdict::kCopierHeaderExtra;
      diagnosis.likely = true;
    }
    return diagnosis;
  }
  // The header is left out of the count only if the expected size leaves it out too. A 40976-byte
  // image with a header, expected as 40960 without one, thus gives a difference of 0.
  const uint64_t offset = original->headerless && hasHeader ? kInesHeaderLength : 0;
  const uint64_t size = count - offset;
  const uint64_t expected = original->identity.size;
  if (size > expected) {
    diagnosis.sizeDifference = size - expected;
    // Only the first expected bytes are compared. If they differ, the image falls through to
    // kAnotherImage and keeps its size difference.
    if (IdentityOf(bytes + offset, expected).Same(original->identity)) {
      return verdict(Verdict::kOverdump, *original);
    }
  } else if (size < expected) {
    diagnosis.sizeDifference = expected - size;
    // Missing bytes cannot be checked, so an exact gap of 512 is only a likely sign: 262144 bytes
    // found where 262656 are expected.
    if (diagnosis.sizeDifference == kCopierHeaderLength && !original->headerless) {
      return verdict(Verdict::kCopierHeaderMissing, *original, true);
    }
    if (diagnosis.sizeDifference == kInesHeaderLength && !hasHeader && !original->headerless) {
      return verdict(Verdict::kHeaderMissing, *original, true);
    }
    return verdict(Verdict::kCutShort, *original);
  }
  // Reached with equal sizes, or with a longer image whose beginning differs.
  return verdict(Verdict::kAnotherImage, *original);
}

// Without a default case, a compiler that warns of unhandled enumerators points out a new verdict
// that has no message here.
const Message& VerdictMessage(Verdict verdict) {
  switch (verdict) {
    case Verdict::kMatches: return msg::kDiagMatches;
    case Verdict::kHeaderReplaced: return msg::kDiagHeaderReplaced;
    case Verdict::kAlreadyPatched: return msg::kDiagAlreadyPatched;
    case Verdict::kEarlierRelease: return msg::kDiagEarlierRelease;
    case Verdict::kHeaderMissing: return msg::kDiagHeaderMissing;
    case Verdict::kHeaderExtra: return msg::kDiagHeaderExtra;
    case Verdict::kCopierHeaderExtra: return msg::kDiagCopierHeaderExtra;
    case Verdict::kCopierHeaderMissing: return msg::kDiagCopierHeaderMissing;
    case Verdict::kOverdump: return msg::kDiagOverdump;
    case Verdict::kCutShort: return msg::kDiagCutShort;
    case Verdict::kAnotherImage: return msg::kDiagAnotherImage;
    case Verdict::kUnknown: break;
  }
  return msg::kDiagUnknown;
}

// Returns string literals, so the caller has nothing to free.
const char* VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::kMatches: return "matches";
    case Verdict::kHeaderReplaced: return "header-only";
    case Verdict::kAlreadyPatched: return "already-patched";
    case Verdict::kEarlierRelease: return "earlier-release";
    case Verdict::kHeaderMissing: return "header-missing";
    case Verdict::kHeaderExtra: return "header-extra";
    case Verdict::kCopierHeaderExtra: return "copier-header-extra";
    case Verdict::kCopierHeaderMissing: return "copier-header-missing";
    case Verdict::kOverdump: return "overdump";
    case Verdict::kCutShort: return "cut-short";
    case Verdict::kAnotherImage: return "another-image";
    case Verdict::kUnknown: break;
  }
  return "unknown";
}

namespace {

// Serves both the expected and the found values, so the two lists line up; the SHA-1 is left out
// where none is known.
void ShowIdentity(Console& console, const FileIdentity& identity) {
  Detail(console, msg::kDiagSize, std::to_string(identity.size), TextKind::kCommandLine);
  Detail(console, msg::kDiagCrc32, Crc32Hex(identity.crc32), TextKind::kCommandLine);
  if (identity.sha1) {
    Detail(console, msg::kDiagSha1, HexBytes(identity.sha1->data(), identity.sha1->size()),
           TextKind::kCommandLine);
  }
}

}  // namespace

void ExplainMismatch(Console& console, const Diagnosis& diagnosis) {
  // Nothing to compare with: the check values shown above are all there is.
  if (diagnosis.verdict == Verdict::kUnknown) return;
  if (diagnosis.likely) Detail(console, msg::kDiagLikely);
  // The size difference goes along with every verdict and is 0 where none was worked out.
  Detail(console, VerdictMessage(diagnosis.verdict), std::to_string(diagnosis.sizeDifference),
         TextKind::kCommandLine);
  // The values are left out for verdicts reached by a match, where both lists would agree, and for
  // those from a check value alone, which have no expected file.
  const bool showValues = diagnosis.expected && diagnosis.verdict != Verdict::kMatches &&
                          diagnosis.verdict != Verdict::kHeaderReplaced &&
                          diagnosis.verdict != Verdict::kAlreadyPatched;
  if (!showValues) return;
  const KnownFile& expected = *diagnosis.expected;
  if (diagnosis.verdict == Verdict::kEarlierRelease) {
    Detail(console, msg::kDiagReleaseFile, expected.name);
  } else {
    Detail(console, expected.name.empty() ? msg::kDiagExpectedUnnamed : msg::kDiagExpectedFile,
           expected.name);
  }
  if (expected.headerless) Detail(console, msg::kDiagWithoutHeader);
  ShowIdentity(console, expected.identity);
  Detail(console, msg::kDiagFoundFile);
  ShowIdentity(console, diagnosis.found);
}

}  // namespace kresp
