/*
 * Creates a named pipe, keeps its reading end open without blocking, and hands over on request
 * whatever bytes are waiting in it.
 */
#include "fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

Fifo::Fifo(const std::string& path) {
  if (mkfifo(path.c_str(), 0666) != 0) {
    throw std::runtime_error("mkfifo " + path + ": " + std::strerror(errno));
  }
  // Opening for reading without O_NONBLOCK would wait for a writer.
  fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("open " + path + ": " + std::strerror(errno));
}

Fifo::~Fifo() {
  if (fd_ >= 0) close(fd_);
}

std::string Fifo::Drain() {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      // A signal interrupted the read before any byte came, so it is tried again; nothing
      // collected so far is lost.
      continue;
    } else {
      return bytes;  // empty (EAGAIN) or no writer left (0)
    }
  }
}
