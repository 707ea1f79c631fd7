#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"

// One end-to-end case as read from a case file (format: README.md). All
// byte strings are final: text has been turned into Shift_JIS and escapes
// into bytes.
struct NamedBytes {
  std::string name;
  std::string bytes;
};

struct Symlink {
  std::string name;
  std::string target;
};

struct Case {
  std::string where;  // file:line of the case's title line
  std::string title;
  std::vector<std::string> tags;

  std::string program = "kresp";  // the program the case runs: kresp or kresp-make
  std::vector<std::string> args;
  std::string stdinBytes;
  bool keepStdinOpen = false;
  ChildLimits limits;
  int timeoutSeconds = 20;
  bool expectTimeout = false;
  int status = -1;  // the exit status the run must end with

  std::vector<std::string> directories;
  std::vector<NamedBytes> files;
  std::vector<Symlink> symlinks;
  std::vector<std::string> fifos;
  std::vector<std::pair<std::string, unsigned>> modes;  // chmod after making
  bool unprivileged = false;

  // The run's locale (LANG, with LC_ALL, LC_CTYPE, LC_MESSAGES and LANGUAGE
  // removed), or "" for the runner's default. In a UTF-8 locale the case's
  // names and outputs are UTF-8.
  std::string locale;
  std::vector<std::string> environment;  // NAME=VALUE variables set for the run
  bool utf8Names = false;                // the locale is UTF-8, and so are the case's names
  bool terminal = false;                 // standard output is a terminal
  bool hostDevice = false;               // names a device of the host, such as /dev/zero
  std::vector<int> closedDescriptors;    // standard descriptors closed at the start
  bool outputUtf8 = false;  // the stdout and stderr sections stay UTF-8: a UTF-8 locale

  // The banner, as case text, that a kresp run with three arguments prints
  // before what the stdout section gives: Japanese unless "banner: en".
  std::string banner;
  std::string expectedStdout;
  std::string expectedStderr;  // empty without a stderr section: nothing may be written there
  std::vector<NamedBytes> expectedFiles;
  bool noOutputFile = false;
};

struct CaseFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads every case of one file. Throws CaseFileError naming file and line.
std::vector<Case> ReadCaseFile(const std::string& path);

// UTF-8 text for a report, with control bytes other than LF as \xNN.
std::string Utf8ForDisplay(const std::string& bytes);

// Shift_JIS bytes shown as UTF-8 text for a report; bytes that do not
// convert, and control bytes other than LF, are shown as \xNN.
std::string Cp932ForDisplay(const std::string& bytes);
