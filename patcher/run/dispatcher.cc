#include "dispatcher.h"

#include <array>

#include "byte_range.h"
#include "hash_commands.h"
#include "inline_data.h"
#include "ips_command.h"
#include "messages.h"
#include "patch_commands.h"
#include "script_runner.h"

namespace kresp {

namespace {

using CommandHandler = void (*)(Run& run, const char* args);

struct HandlerRow {
  Keyword keyword;
  CommandHandler handler;
};

// Lines that only inform: \\version, and the identity lines, which the
// diagnosis of a mismatch reads ahead.
void Ignore(Run&, const char*) {}

// The handler column of the keyword table (keywords.h), row for row.
constexpr auto kHandlers = std::to_array<HandlerRow>({
    {Keyword::kDataLine, DoHexLine},
    {Keyword::kInclude, DoInclude},
    {Keyword::kVersion, Ignore},
    {Keyword::kHashPre, DoHashPre},
    {Keyword::kHashRes, DoHashRes},
    {Keyword::kIpsO, DoIpsO},
    {Keyword::kBpsO, DoBpsO},
    {Keyword::kUpsO, DoUpsO},
    {Keyword::kXdeltaO, DoXdeltaO},
    {Keyword::kInsert, DoInsert},
    {Keyword::kWriteO, DoWriteO},
    {Keyword::kCopy, DoCopy},
    {Keyword::kExor, DoExor},
    {Keyword::kRevbit, DoRevbit},
    // A remark for the user: printed as it reads after normalization.
    {Keyword::kComment,
     [](Run& run, const char* args) { Print(run.console, msg::kComment, args); }},
    {Keyword::kIpsI, [](Run& run, const char*) { DoIpsI(run); }},
    {Keyword::kWriteI, DoWriteI},
    {Keyword::kData, [](Run& run, const char*) { DoData(run.data); }},
    {Keyword::kEod, DoEod},
    {Keyword::kIdOriginal, Ignore},
    {Keyword::kIdOriginalHeaderless, Ignore},
    {Keyword::kIdModified, Ignore},
    {Keyword::kIdModifiedHeaderless, Ignore},
    {Keyword::kIdAccept, Ignore},
    {Keyword::kIdRelease, Ignore},
});

// A keyword without its handler, or a row out of place, does not build.
static_assert(kHandlers.size() == kKeywordCount, "every keyword needs its handler row");
static_assert(
    [] {
      for (size_t i = 0; i < kHandlers.size(); ++i) {
        if (kHandlers[i].keyword != kKeywords[i].keyword) return false;
      }
      return true;
    }(),
    "the handler rows go in the keyword table's order");

}  // namespace

void DispatchCommand(Run& run, const CommandLine& command) {
  kHandlers[static_cast<size_t>(command.keyword)].handler(run, command.args);
}

void DispatchCommand(Run& run, const char* line) {
  CommandLine command;
  if (MatchKeyword(line, command)) DispatchCommand(run, command);
}

}  // namespace kresp
