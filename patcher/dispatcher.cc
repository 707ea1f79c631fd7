#include "dispatcher.h"

#include <cstring>

#include "byte_range.h"
#include "checksum.h"
#include "inline_data.h"
#include "ips.h"

namespace {

// The keyword's bytes, its trailing blank included, must all begin the line.
template <size_t N>
bool Begins(const char* line, const char (&keyword)[N]) {
  return std::strncmp(line, keyword, N - 1) == 0;
}

template <size_t N>
const char* After(const char* line, const char (&)[N]) {
  return line + (N - 1);
}

}  // namespace

void DispatchCommand(Run& run, const char* line) {
  // Every keyword begins with a backslash; anything else is free text.
  if (line[0] != '\\') return;
  // No two keywords agree over their compared bytes, so the order of the
  // tests changes nothing but speed: data lines, the most common, go first.
  if (Begins(line, "\\\\")) return DoHexLine(run, After(line, "\\\\"));
  if (Begins(line, "\\version ")) return;
  if (Begins(line, "\\hash_pre ")) return DoHashPre(run, After(line, "\\hash_pre "));
  if (Begins(line, "\\hash_res ")) return DoHashRes(run, After(line, "\\hash_res "));
  if (Begins(line, "\\ips_o ")) return DoIpsO(run, After(line, "\\ips_o "));
  if (Begins(line, "\\insert ")) return DoInsert(run, After(line, "\\insert "));
  if (Begins(line, "\\write_o ")) return DoWriteO(run, After(line, "\\write_o "));
  if (Begins(line, "\\copy ")) return DoCopy(run, After(line, "\\copy "));
  if (Begins(line, "\\exor ")) return DoExor(run, After(line, "\\exor "));
  if (Begins(line, "\\revbit ")) return DoRevbit(run, After(line, "\\revbit "));
  if (Begins(line, "\\comment ")) return DoComment(run, After(line, "\\comment "));
  if (Begins(line, "\\ips_i")) return DoIpsI(run);
  if (Begins(line, "\\write_i ")) return DoWriteI(run, After(line, "\\write_i "));
  if (Begins(line, "\\data ")) return DoData(run);
  if (Begins(line, "\\eod")) return DoEod(run, After(line, "\\eod"));
}
