#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "file_loader.h"
#include "ips_encoder.h"

namespace kresp {

// What a new script says besides the changes. Texts are UTF-8, as the
// command line gives them.
struct MakeOptions {
  std::string originalName;           // the two files, named in the header lines
  std::string modifiedName;           // (folders are left out)
  std::vector<std::string> comments;  // one \comment line each
  // The IPS file that \ips_o names, as a path whose folders are left out of
  // the script; empty: the changes go inline. It must lie in the folder of
  // scriptPath, the script's own path, where the script finds it.
  std::string ipsPath;
  // The same for a BPS file, which \bps_o applies instead; at most one of
  // the two is given.
  std::string bpsPath;
  std::string scriptPath;
  // The first offset that IPS records leave to other commands. Tests and the
  // fuzzer lower it to reach those commands with small files.
  size_t ipsReach = kIpsReach;
};

struct MadeScript {
  // Shift_JIS with CR LF line ends, in a block of image_memory.h: the text
  // of an image-sized change is made without copies or a second touch.
  OwnedBlock script;
  size_t scriptLength = 0;
  std::vector<uint8_t> patch;  // the IPS or BPS file's bytes when its path is given
};

std::string_view ScriptTextOf(const MadeScript& made);

// Makes the script that turns original into modified, and the IPS or BPS
// file it names, always the same bytes for the same inputs. A BPS file
// carries the comments, one a line, as its metadata. Before it returns, the
// script has been run through the patcher's core on original and gave
// modified byte for byte. Throws PatchError, after printing the option at
// fault, when the options cannot be written, when modified is shorter (but
// for BPS, which refuses an empty modified instead), and
// when that trial run gives anything else. Once made, it prints a notice for
// each comment that kresp shows otherwise than given, for equal files and
// for check values that cannot tell the two files apart. The trial run
// patches original's block in place, so no copy of the image is made.
MadeScript MakeScript(Console& console, LoadedFile original, std::span<const uint8_t> modified,
                      const MakeOptions& options);

// The same for a caller that keeps its original: the trial run gets a copy.
MadeScript MakeScript(Console& console, std::span<const uint8_t> original,
                      std::span<const uint8_t> modified, const MakeOptions& options);

// Whether running script on original gives exactly modified, with the IPS
// file under the name that the script's \ips_o line opens.
bool ScriptGives(std::string_view script, std::string_view ipsName, std::span<const uint8_t> ips,
                 std::span<const uint8_t> original, std::span<const uint8_t> modified);

// The last part of a path: what follows its folders (path_names.h).
std::string_view BaseName(std::string_view path);

// Appends bytes as hex data lines of 32 bytes each (64 upper-case digits).
void AppendDataLines(std::string& script, std::span<const uint8_t> bytes);

}  // namespace kresp
