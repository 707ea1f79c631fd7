#include "case_json.h"

#include <algorithm>

namespace {

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Any text of a case file, escaped for JSON.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      static const char kDigits[] = "0123456789abcdef";
      out += "\\u00";
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A name or argument: the other side encodes strings as UTF-8, which only
// ASCII leaves as the bytes the case means.
std::string AsciiQuoted(const Case& c, const std::string& text) {
  if (std::any_of(text.begin(), text.end(), [](char ch) { return (ch & 0x80) != 0; })) {
    throw CaseFileError(c.where + ": a name or argument that is not ASCII cannot be exported");
  }
  return Quoted(text);
}

template <typename T, typename Write>
std::string List(const std::vector<T>& items, Write write) {
  std::string out = "[";
  for (const T& item : items) {
    if (out.size() > 1) out += ',';
    out += write(item);
  }
  return out + "]";
}

std::string FileList(const Case& c, const std::vector<NamedBytes>& files) {
  return List(files, [&](const NamedBytes& f) {
    return "{\"name\":" + AsciiQuoted(c, f.name) + ",\"hex\":\"" + Hex(f.bytes) + "\"}";
  });
}

std::vector<std::string> PosixFeatures(const Case& c) {
  std::vector<std::string> features;
  if (!c.symlinks.empty()) features.push_back("symlink");
  if (!c.fifos.empty()) features.push_back("fifo");
  if (!c.modes.empty()) features.push_back("chmod");
  if (c.unprivileged) features.push_back("unprivileged");
  if (c.limits.fileSize != 0 || c.limits.addressSpace != 0) features.push_back("limit");
  if (c.expectTimeout) features.push_back("expect timeout");
  return features;
}

}  // namespace

void WriteCasesAsJson(std::ostream& out, const std::vector<Case>& cases) {
  auto quoted = [](const std::string& s) { return Quoted(s); };
  out << "[\n";
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    auto ascii = [&](const std::string& s) { return AsciiQuoted(c, s); };
    out << "{\"name\":" << Quoted(c.where + ": " + c.title)
        << ",\"tags\":" << List(c.tags, quoted)
        << ",\"posixFeatures\":" << List(PosixFeatures(c), quoted)
        << ",\"args\":" << List(c.args, ascii)
        << ",\"stdin\":\"" << Hex(c.stdinBytes) << "\""
        << ",\"directories\":" << List(c.directories, ascii)
        << ",\"files\":" << FileList(c, c.files)
        << ",\"stdout\":\"" << Hex(c.expectedStdout) << "\""
        << ",\"expectedFiles\":" << FileList(c, c.expectedFiles)
        << ",\"noOutputFile\":" << (c.noOutputFile ? "true" : "false") << "}"
        << (i + 1 < cases.size() ? ",\n" : "\n");
  }
  out << "]\n";
}
