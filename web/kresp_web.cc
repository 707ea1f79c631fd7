// The patcher's entry points for the browser module. web/page/kresp.js makes
// a fresh module instance for every run, so the state kept here lives for
// one run only.

#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "checksum.h"
#include "console.h"
#include "run_driver.h"

namespace {

// Standard output into a buffer, standard input from a given byte string
// that then ends.
class WebConsole : public Console {
 public:
  WebConsole(const uint8_t* input, size_t size) : input_(input), size_(size) {}

  void Write(const char* bytes, size_t count) override { output.insert(output.end(), bytes, bytes + count); }

  int ReadByte() override {
    if (position_ < size_) return input_[position_++];
    if (!ended_) {
      ended_ = true;
      writtenAtEnd_ = output.size();
    }
    return -1;
  }

  // Where standard output stood when the run read past its input, if it
  // printed more afterwards: it then wanted an answer, not the final Enter,
  // which nothing follows. -1 otherwise.
  long UnansweredAt() const {
    return ended_ && output.size() > writtenAtEnd_ ? static_cast<long>(writtenAtEnd_) : -1;
  }

  std::vector<char> output;

 private:
  const uint8_t* input_;
  size_t size_;
  size_t position_ = 0;
  bool ended_ = false;
  size_t writtenAtEnd_ = 0;
};

std::vector<char> runOutput;
long runUnansweredAt = -1;

// The first 16 bytes, a cartridge image's header, are left out, as the
// patcher's checksum commands do.
constexpr int32_t kHashedFrom = 16;

}  // namespace

extern "C" {

// Runs the patcher as from a command line in the current directory; the
// exit status is returned, standard output is kept for the two calls below.
EMSCRIPTEN_KEEPALIVE int KrespWebRun(int argc, const char* const* argv, const uint8_t* input,
                                     size_t inputSize) {
  WebConsole console(input, inputSize);
  const int status = KrespMain(console, argc, argv);
  runUnansweredAt = console.UnansweredAt();
  runOutput = std::move(console.output);
  return status;
}

EMSCRIPTEN_KEEPALIVE const char* KrespWebOutput() { return runOutput.data(); }
EMSCRIPTEN_KEEPALIVE size_t KrespWebOutputSize() { return runOutput.size(); }
EMSCRIPTEN_KEEPALIVE long KrespWebUnansweredAt() { return runUnansweredAt; }

// The check value the checksum commands compare, for a whole image.
EMSCRIPTEN_KEEPALIVE uint32_t KrespWebCheckValue(const uint8_t* image, int32_t length) {
  return length > kHashedFrom ? PseudoHash(image + kHashedFrom, length - kHashedFrom) : 0;
}

}  // extern "C"
