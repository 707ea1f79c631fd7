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

bool IsUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x06 ? 2
                          : (lead >> 4) == 0x0e ? 3
                          : (lead >> 3) == 0x1e ? 4
                                                : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((text[i + k] & 0xc0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// A name or argument. A browser's names are text, which it passes on as
// UTF-8: the case's bytes when they are UTF-8. Other bytes are written one
// character each (U+0080 to U+00FF), and the case lists "name bytes" among
// what a browser cannot give.
std::string NameQuoted(const std::string& text) {
  if (IsUtf8(text)) return Quoted(text);
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c < 0x80) {
      const std::string one = Quoted(std::string(1, static_cast<char>(c)));
      out += one.substr(1, one.size() - 2);
    } else {
      static const char kDigits[] = "0123456789abcdef";
      out += "\\u00";
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return out + "\"";
}

std::vector<std::string> Names(const Case& c) {
  std::vector<std::string> names = c.args;
  names.insert(names.end(), c.directories.begin(), c.directories.end());
  for (const auto* files : {&c.files, &c.expectedFiles}) {
    for (const NamedBytes& f : *files) names.push_back(f.name);
  }
  return names;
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

std::string FileList(const std::vector<NamedBytes>& files) {
  return List(files, [](const NamedBytes& f) {
    return "{\"name\":" + NameQuoted(f.name) + ",\"hex\":\"" + Hex(f.bytes) + "\"}";
  });
}

std::vector<std::string> PosixFeatures(const Case& c) {
  std::vector<std::string> features;
  if (!c.symlinks.empty()) features.push_back("symlink");
  if (!c.fifos.empty()) features.push_back("fifo");
  if (!c.modes.empty()) features.push_back("chmod");
  if (c.unprivileged) features.push_back("unprivileged");
  if (c.limits.fileSize != 0 || c.limits.addressSpace != 0 || c.limits.stack != 0) {
    features.push_back("limit");
  }
  if (c.expectTimeout) features.push_back("expect timeout");
  if (!c.locale.empty()) features.push_back("locale");
  if (c.terminal) features.push_back("terminal");
  if (c.hostDevice) features.push_back("host device");
  if (!c.closedDescriptors.empty()) features.push_back("closed descriptor");
  return features;
}

// What a browser cannot give: the POSIX features but a UTF-8 locale, whose
// names are text as a browser's are, and names that are not UTF-8.
std::vector<std::string> NotInBrowser(const Case& c) {
  std::vector<std::string> reasons;
  for (const std::string& feature : PosixFeatures(c)) {
    if (feature != "locale" || !c.utf8Names) reasons.push_back(feature);
  }
  // The page writes the texts as Shift_JIS, as in a locale that names no
  // encoding.
  const auto utf8Text = [](const std::string& bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](char b) { return (b & 0x80) != 0; });
  };
  if (c.outputUtf8 && (utf8Text(c.expectedStdout) || utf8Text(c.expectedStderr))) {
    reasons.push_back("UTF-8 output");
  }
  // The page speaks Japanese, as a locale without a language or a Japanese
  // one has the programs do.
  const std::string language = c.locale.substr(0, c.locale.find_first_of("_.@"));
  if (language != "" && language != "C" && language != "POSIX" && language != "ja") {
    reasons.push_back("another language");
  }
  // The page's module has no environment to read.
  if (!c.environment.empty()) reasons.push_back("env");
  // The page shows the maker's results and diagnostics in one stream, in the
  // order they come, which two sections do not give. The patcher's standard
  // error holds only the details of a refusal, which the page keeps apart.
  if (c.program == "kresp-make" && !c.expectedStdout.empty() && !c.expectedStderr.empty()) {
    reasons.push_back("both streams");
  }
  const std::vector<std::string> names = Names(c);
  if (!std::all_of(names.begin(), names.end(), IsUtf8)) reasons.push_back("name bytes");
  return reasons;
}

}  // namespace

void WriteCasesAsJson(std::ostream& out, const std::vector<Case>& cases) {
  auto quoted = [](const std::string& s) { return Quoted(s); };
  out << "[\n";
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    auto name = [](const std::string& s) { return NameQuoted(s); };
    out << "{\"name\":" << Quoted(c.where + ": " + c.title) << ",\"tags\":" << List(c.tags, quoted)
        << ",\"posixFeatures\":" << List(PosixFeatures(c), quoted)
        << ",\"notInBrowser\":" << List(NotInBrowser(c), quoted)
        << ",\"program\":" << Quoted(c.program) << ",\"status\":" << c.status
        << ",\"args\":" << List(c.args, name) << ",\"stdin\":\"" << Hex(c.stdinBytes) << "\""
        << ",\"directories\":" << List(c.directories, name) << ",\"files\":" << FileList(c.files)
        << ",\"stdout\":\"" << Hex(c.expectedStdout) << "\""
        << ",\"stderr\":\"" << Hex(c.expectedStderr) << "\""
        << ",\"expectedFiles\":" << FileList(c.expectedFiles)
        << ",\"noOutputFile\":" << (c.noOutputFile ? "true" : "false") << "}"
        << (i + 1 < cases.size() ? ",\n" : "\n");
  }
  out << "]\n";
}
