#pragma once

#include <string>

// A named pipe that the runner holds open for reading over a run, so that
// the patcher can open it for writing without waiting. It holds what one
// pipe buffer holds (64 KiB on Linux); a run that writes more blocks.
class Fifo {
 public:
  explicit Fifo(const std::string& path);  // throws std::runtime_error
  ~Fifo();
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;

  // Everything written into the pipe so far.
  std::string Drain();

 private:
  int fd_ = -1;
};
