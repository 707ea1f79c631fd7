// decoder_check xz|bz2 INPUT EXPECTED
//
// Decodes INPUT with liblzma (an .xz stream) or libbz2 (a .bz2 stream) and
// compares the result with the file EXPECTED. It shows that a build finds
// and links both libraries and that they decode on the target: natively,
// the Windows executable under Wine and the Emscripten build under node.
// Exits 0 when the result matches, 1 when the decoder refuses INPUT and 2
// when it decodes something else, 3 when it cannot read its files.
#include <bzlib.h>
#include <lzma.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

bool ReadFile(const char* path, std::string& contents) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  contents = buffer.str();
  return in.good() && !buffer.fail();
}

bool DecodeXz(const std::string& input, std::string& output) {
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_stream_decoder(&stream, UINT64_MAX, 0) != LZMA_OK) return false;
  stream.next_in = reinterpret_cast<const uint8_t*>(input.data());
  stream.avail_in = input.size();
  uint8_t buffer[4096];
  lzma_ret status = LZMA_OK;
  while (status == LZMA_OK) {
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    status = lzma_code(&stream, LZMA_FINISH);
    output.append(reinterpret_cast<const char*>(buffer), sizeof buffer - stream.avail_out);
  }
  lzma_end(&stream);
  return status == LZMA_STREAM_END;
}

bool DecodeBz2(std::string& input, std::string& output) {
  bz_stream stream;
  std::memset(&stream, 0, sizeof stream);
  if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return false;
  stream.next_in = input.data();
  stream.avail_in = static_cast<unsigned>(input.size());
  char buffer[4096];
  int status = BZ_OK;
  while (status == BZ_OK) {
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    status = BZ2_bzDecompress(&stream);
    output.append(buffer, sizeof buffer - stream.avail_out);
    // All input taken and room left over: the stream ends early.
    if (status == BZ_OK && stream.avail_in == 0 && stream.avail_out != 0) break;
  }
  BZ2_bzDecompressEnd(&stream);
  return status == BZ_STREAM_END;
}

}  // namespace

int main(int argc, char** argv) {
  std::string format = argc == 4 ? argv[1] : "";
  if (format != "xz" && format != "bz2") {
    std::fputs("usage: decoder_check xz|bz2 INPUT EXPECTED\n", stderr);
    return 3;
  }
  std::string input, expected, output;
  if (!ReadFile(argv[2], input) || !ReadFile(argv[3], expected)) {
    std::fprintf(stderr, "cannot read %s or %s\n", argv[2], argv[3]);
    return 3;
  }
  if (!(format == "xz" ? DecodeXz(input, output) : DecodeBz2(input, output))) {
    std::printf("%s: %s refused after %zu bytes\n", argv[2], format.c_str(), output.size());
    return 1;
  }
  if (output != expected) {
    std::printf("%s: decoded %zu bytes, not the %zu of %s\n", argv[2], output.size(),
                expected.size(), argv[3]);
    return 2;
  }
  std::printf("%s: %zu bytes as expected\n", argv[2], output.size());
  return 0;
}
