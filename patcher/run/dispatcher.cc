#include "dispatcher.h"

#include "byte_range.h"
#include "hash_commands.h"
#include "inline_data.h"
#include "ips_command.h"
#include "messages.h"

namespace kresp {

void DispatchCommand(Run& run, const CommandLine& command) {
  const char* args = command.args;
  switch (command.keyword) {
    case Keyword::kDataLine: return DoHexLine(run, args);
    case Keyword::kInclude: return;
    case Keyword::kVersion: return;
    case Keyword::kHashPre: return DoHashPre(run, args);
    case Keyword::kHashRes: return DoHashRes(run, args);
    case Keyword::kIpsO: return DoIpsO(run, args);
    case Keyword::kInsert: return DoInsert(run, args);
    case Keyword::kWriteO: return DoWriteO(run, args);
    case Keyword::kCopy: return DoCopy(run, args);
    case Keyword::kExor: return DoExor(run, args);
    case Keyword::kRevbit: return DoRevbit(run, args);
    // A remark for the user: printed as it reads after normalization.
    case Keyword::kComment: return Print(run.console, msg::kComment, args);
    case Keyword::kIpsI: return DoIpsI(run);
    case Keyword::kWriteI: return DoWriteI(run, args);
    case Keyword::kData: return DoData(run.data);
    case Keyword::kEod: return DoEod(run, args);
  }
}

void DispatchCommand(Run& run, const char* line) {
  CommandLine command;
  if (MatchKeyword(line, command)) DispatchCommand(run, command);
}

}  // namespace kresp
