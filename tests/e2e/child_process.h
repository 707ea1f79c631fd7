#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ChildLimits {
  uint64_t fileSize = 0;      // RLIMIT_FSIZE in bytes, 0 = none; SIGXFSZ is ignored
  uint64_t addressSpace = 0;  // RLIMIT_AS in bytes, 0 = none
  uint64_t stack = 0;         // RLIMIT_STACK in bytes, 0 = none
};

struct ChildRequest {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH when it has no slash
  std::string workingDirectory;
  std::string stdinBytes;
  // Keeps standard input open (without more bytes) until the child ends, so
  // that a read past the given bytes blocks instead of seeing the end.
  bool keepStdinOpen = false;
  ChildLimits limits;
  int timeoutSeconds = 20;
  // At the deadline, close standard input and give the child
  // kEndAfterInputSeconds to end by itself before it is killed.
  bool endInputAtDeadline = false;
  // Run as an ordinary user, so that file permissions count: as root, as
  // kUnprivilegedId; otherwise as the current user.
  bool unprivileged = false;
  // LANG for the child, with LANGUAGE and every LC_ variable removed so that
  // it counts; empty: the environment as it is.
  std::string locale;
  // NAME=VALUE variables set for the child over the environment. KRESP_LANG
  // is never passed on from this process's own environment.
  std::vector<std::string> environment;
  // Standard output is a pseudo-terminal that passes bytes unchanged (no
  // CR before LF); what the child writes there is read as its output.
  bool stdoutTerminal = false;
  // Standard descriptors (0, 1, 2) the child starts with closed.
  std::vector<int> closedDescriptors;
};

struct ChildResult {
  std::string stdoutBytes;
  std::string stderrBytes;
  bool started = false;  // false: startError says why
  std::string startError;
  bool timedOut = false;  // still running at the deadline
  bool killed = false;    // killed, at the deadline or after its input was closed there
  bool exited = false;    // ended by exit; otherwise by a signal
  int exitStatus = 0;
  int signal = 0;
};

inline constexpr int kEndAfterInputSeconds = 5;

// The user and group an unprivileged child runs as under root (nobody).
inline constexpr unsigned kUnprivilegedId = 65534;

// Gives everything under directory, itself included, to the user an
// unprivileged child runs as. Nothing to do unless running as root.
void HandToUnprivilegedUser(const std::string& directory);

// The program to start for an unprivileged child: under root a copy in the
// new directory, open to everyone, since the build tree may lie where that
// user cannot reach; otherwise the program itself.
std::string ProgramForUnprivilegedUser(const std::string& program, const std::string& directory);

// Runs a program to its end or to the deadline, whichever comes first, with
// its own process group so that everything it started is killed with it.
ChildResult RunChild(const ChildRequest& request);
