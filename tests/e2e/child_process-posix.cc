/*
 * Starts one program under the conditions of a request, feeds its input, collects both output
 * streams and records how it ended. RunChild prepares arguments and environment before the fork;
 * the new process then goes through StartInChild, which either execs or writes its reason to a
 * status pipe. The parent reads that pipe to its end first and only then polls the streams against
 * the deadline. The two functions for an unprivileged user act on files before a run and change
 * nothing unless the effective user is root.
 */
#include "child_process.h"

#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

// After the child has ended, output still in the pipes is read for at most
// this long; a process it left behind may hold the pipes open.
constexpr auto kDrainGrace = std::chrono::seconds(2);

// The -1 left behind tells RunChild's loop that the stream is finished, and makes a second call
// harmless.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Soft and hard limit are set together, so an ordinary program cannot raise the soft one again.
bool SetLimit(int resource, uint64_t bytes) {
  struct rlimit limit;
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  limit.rlim_max = static_cast<rlim_t>(bytes);
  return setrlimit(resource, &limit) == 0;
}

// errno is saved before another call can change it. _exit skips the exit handlers and stdio
// buffers copied from the parent, which would otherwise run or be written twice.
[[noreturn]] void FailInChild(int statusFd, const char* step) {
  int error = errno;
  char message[256];
  int n = snprintf(message, sizeof message, "%s: %s", step, strerror(error));
  if (n > 0) {
    ssize_t ignored = write(statusFd, message, static_cast<size_t>(n));
    (void)ignored;
  }
  _exit(127);
}

// Everything between fork and exec: no allocation, only system calls.
[[noreturn]] void StartInChild(const ChildRequest& request, char* const* argv, char* const* envp,
                               int stdinFd, int stdoutFd, int stderrFd, int statusFd) {
  // The group id becomes the child's pid, which kill(-pid) in RunChild relies on.
  setpgid(0, 0);
  // The copies made by dup2 lack the close-on-exec flag, so 0, 1 and 2 survive the exec while the
  // original pipe ends close.
  if (dup2(stdinFd, 0) < 0 || dup2(stdoutFd, 1) < 0 || dup2(stderrFd, 2) < 0) {
    FailInChild(statusFd, "dup2");
  }
  // This has to follow dup2, which would open these numbers again.
  for (const int fd : request.closedDescriptors) close(fd);
  if (chdir(request.workingDirectory.c_str()) != 0) FailInChild(statusFd, "chdir");
  if (request.unprivileged && geteuid() == 0) {
    // Groups go first: once setuid has given up root, the other two calls would be refused.
    if (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 ||
        setuid(kUnprivilegedId) != 0) {
      FailInChild(statusFd, "dropping root");
    }
  }
  // An ignored SIGXFSZ turns a write past the limit into a failing write.
  signal(SIGXFSZ, SIG_IGN);
  // An ignored signal stays ignored across exec, and the runner ignores SIGPIPE, so the default is
  // restored for the program.
  signal(SIGPIPE, SIG_DFL);
  if (request.limits.fileSize != 0 && !SetLimit(RLIMIT_FSIZE, request.limits.fileSize)) {
    FailInChild(statusFd, "setrlimit(RLIMIT_FSIZE)");
  }
  if (request.limits.addressSpace != 0 && !SetLimit(RLIMIT_AS, request.limits.addressSpace)) {
    FailInChild(statusFd, "setrlimit(RLIMIT_AS)");
  }
  if (request.limits.stack != 0 && !SetLimit(RLIMIT_STACK, request.limits.stack)) {
    FailInChild(statusFd, "setrlimit(RLIMIT_STACK)");
  }
  // On success this does not return, and close-on-exec shuts the status pipe with nothing in it.
  // Any return is a failure.
  execvpe(argv[0], argv, envp);
  FailInChild(statusFd, argv[0]);
}

// ReadAvailable needs this: its loop stops at EAGAIN, where a blocking read would wait past the
// deadline.
void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Reads what the pipe holds now; closes it at its end.
void ReadAvailable(int& fd, std::string& into) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    // Besides the end of a pipe, other errors count as the end too, such as the EIO that Linux
    // gives on a pseudo-terminal whose other side is closed.
    CloseFd(fd);
    return;
  }
}

// The child's environment: this process's, with the request's locale and
// variables.
std::vector<std::string> ChildEnvironment(const ChildRequest& request) {
  const std::string& locale = request.locale;
  // The '=' must follow the name directly, so LANG does not match an entry LANGUAGE=ja.
  auto names = [](const std::string_view entry, const std::string_view name) {
    return entry.size() > name.size() && entry.rfind(name, 0) == 0 && entry[name.size()] == '=';
  };
  auto replaced = [&](const std::string_view entry) {
    if (names(entry, "KRESP_LANG")) return true;
    if (!locale.empty()) {
      // LANGUAGE and the LC_ variables take precedence over LANG, so leaving one in could override
      // the requested locale.
      if (names(entry, "LANG") || names(entry, "LANGUAGE") || entry.rfind("LC_", 0) == 0) {
        return true;
      }
    }
    // The name is the part before '=': "A=1" removes an inherited "A=2", so the child does not see
    // both.
    for (const std::string& set : request.environment) {
      if (names(entry, std::string_view(set).substr(0, set.find('=')))) return true;
    }
    return false;
  };
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!replaced(*variable)) variables.emplace_back(*variable);
  }
  if (!locale.empty()) variables.push_back("LANG=" + locale);
  for (const std::string& set : request.environment) variables.push_back(set);
  return variables;
}

// A pseudo-terminal that passes bytes as they are: its controlling side in
// master, the side the child writes to in terminal.
bool OpenRawTerminal(int& master, int& terminal, std::string& error) {
  master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    error = std::string("pseudo-terminal: ") + strerror(errno);
    return false;
  }
  terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  struct termios mode;
  if (terminal < 0 || tcgetattr(terminal, &mode) != 0) {
    error = std::string("pseudo-terminal: ") + strerror(errno);
    return false;
  }
  // Raw mode turns off output processing: "a\n" from the child is read as the bytes 61 0A, not 61
  // 0D 0A.
  cfmakeraw(&mode);
  if (tcsetattr(terminal, TCSANOW, &mode) != 0) {
    error = std::string("pseudo-terminal: ") + strerror(errno);
    return false;
  }
  return true;
}

// lchown changes a link itself, not its target. A nonzero return stops the nftw walk and becomes
// its result.
int ChownEntry(const char* path, const struct stat*, int, struct FTW*) {
  return lchown(path, kUnprivilegedId, kUnprivilegedId) == 0 ? 0 : -1;
}

}  // namespace

void HandToUnprivilegedUser(const std::string& directory) {
  if (geteuid() != 0) return;
  if (nftw(directory.c_str(), ChownEntry, 16, FTW_PHYS) != 0) {
    throw std::runtime_error("cannot hand " + directory + " to the unprivileged user");
  }
}

std::string ProgramForUnprivilegedUser(const std::string& program, const std::string& directory) {
  if (geteuid() != 0) return program;
  namespace fs = std::filesystem;
  const fs::path copy = fs::path(directory) / fs::path(program).filename();
  fs::create_directory(directory);
  // copy_file throws when the target exists, so each call needs a directory without an earlier
  // copy.
  fs::copy_file(program, copy);
  const auto everyone = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(directory, everyone);
  fs::permissions(copy, everyone);
  return copy.string();
}

ChildResult RunChild(const ChildRequest& request) {
  ChildResult result;
  // These pointers refer to the strings of request and environment, which must stay unchanged
  // until the child has called exec.
  std::vector<char*> argv;
  for (const std::string& word : request.argv) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment = ChildEnvironment(request);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);

  int in[2], out[2], err[2], status[2];
  // Without close-on-exec the program would inherit in[1], the write end of its own input, and
  // never see that input end.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 ||
      pipe2(status, O_CLOEXEC) != 0) {
    result.startError = std::string("pipe: ") + strerror(errno);
    return result;
  }
  if (request.stdoutTerminal) {
    close(out[0]);
    close(out[1]);
    if (!OpenRawTerminal(out[0], out[1], result.startError)) return result;
  }
  pid_t pid = fork();
  if (pid < 0) {
    result.startError = std::string("fork: ") + strerror(errno);
    return result;
  }
  if (pid == 0) StartInChild(request, argv.data(), envp.data(), in[0], out[1], err[1], status[1]);

  int stdinFd = in[1], stdoutFd = out[0], stderrFd = err[0];
  // While the parent held these write ends, its reads of output and status would never reach an
  // end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  close(status[1]);

  // The status pipe closes on exec; anything in it is the reason exec failed.
  std::string startError;
  for (;;) {
    char buffer[256];
    ssize_t n = read(status[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    startError.append(buffer, static_cast<size_t>(n));
  }
  close(status[0]);
  if (!startError.empty()) {
    // The child exits right after its message, so this wait is short and leaves no zombie.
    waitpid(pid, nullptr, 0);
    CloseFd(stdinFd);
    CloseFd(stdoutFd);
    CloseFd(stderrFd);
    result.startError = startError;
    return result;
  }
  result.started = true;

  // A blocking write to a full pipe could deadlock with a child that is itself waiting for its
  // output to be read.
  SetNonBlocking(stdinFd);
  SetNonBlocking(stdoutFd);
  SetNonBlocking(stderrFd);
  size_t written = 0;
  // The loop closes input only after a write, so empty input must be closed here.
  if (request.stdinBytes.empty() && !request.keepStdinOpen) CloseFd(stdinFd);

  auto deadline = Clock::now() + std::chrono::seconds(request.timeoutSeconds);
  bool ended = false;
  Clock::time_point drainUntil;
  int waitStatus = 0;
  while (stdoutFd >= 0 || stderrFd >= 0 || !ended) {
    const auto now = Clock::now();
    // timedOut also marks that the extra time was granted. With a 20 s timeout, input closes at 20
    // s and the deadline moves to about 25 s; reaching that one takes the kill branch.
    if (!ended && now >= deadline && request.endInputAtDeadline && !result.timedOut) {
      result.timedOut = true;
      CloseFd(stdinFd);
      deadline = now + std::chrono::seconds(kEndAfterInputSeconds);
    } else if (!ended && now >= deadline) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, &waitStatus, 0);
      result.timedOut = true;
      result.killed = true;
      ended = true;
      drainUntil = now + kDrainGrace;
    }
    if (ended && now >= drainUntil) break;

    pollfd fds[3];
    nfds_t count = 0;
    if (stdoutFd >= 0) fds[count++] = {stdoutFd, POLLIN, 0};
    if (stderrFd >= 0) fds[count++] = {stderrFd, POLLIN, 0};
    const bool writing = stdinFd >= 0 && written < request.stdinBytes.size();
    if (writing) fds[count++] = {stdinFd, POLLOUT, 0};
    // The 50 ms cap lets the deadline and waitpid be checked even when no stream stirs.
    poll(fds, count, 50);
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == stdoutFd) ReadAvailable(stdoutFd, result.stdoutBytes);
      if (fds[i].fd == stderrFd) ReadAvailable(stderrFd, result.stderrBytes);
    }
    if (writing) {
      // No look at revents is needed: a full pipe gives EAGAIN and the bytes stay for the next
      // round.
      ssize_t n =
          write(stdinFd, request.stdinBytes.data() + written, request.stdinBytes.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if (n < 0 && errno != EAGAIN && errno != EINTR) CloseFd(stdinFd);  // the child closed it
      if (written == request.stdinBytes.size() && !request.keepStdinOpen) CloseFd(stdinFd);
    }
    if (!ended && waitpid(pid, &waitStatus, WNOHANG) == pid) {
      ended = true;
      drainUntil = Clock::now() + kDrainGrace;
    }
  }
  CloseFd(stdinFd);
  CloseFd(stdoutFd);
  CloseFd(stderrFd);
  // After a kill the wait status reflects the runner's own SIGKILL, so exited and signal keep
  // their defaults.
  if (!result.killed) {
    result.exited = WIFEXITED(waitStatus);
    if (result.exited) result.exitStatus = WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) result.signal = WTERMSIG(waitStatus);
  }
  return result;
}
