#pragma once

#include <cstdint>
#include <string>

#include "file_system.h"
#include "message.h"

namespace kresp {

// The one kind of failure in the patcher, thrown by value. It carries a
// constant text from messages.h (its id tells it apart) and what is known of
// where and why: the file involved, the system's reason, the IPS record, and
// the script line of the refused command, which each level fills in as the
// failure passes. The programs' entries report it, the maker's trial run and
// checker take it as a verdict, and a command that adds its own context line
// passes it on.
struct PatchError {
  Message text;
  // The file that could not be opened, read or written; empty when none.
  std::string file = {};
  bool fileFromCommandLine = false;
  FileFailure failure = {};
  // The malformed IPS record: its number from 1 and where it starts in the
  // patch; 0 when the fault is not a record's.
  int32_t ipsRecord = 0;
  int32_t ipsRecordOffset = 0;
  // The script and line (from 1) of the refused command; line 0 when the
  // failure came from no script line.
  std::string script = {};
  bool scriptFromCommandLine = false;
  int64_t scriptLine = 0;
};

}  // namespace kresp
