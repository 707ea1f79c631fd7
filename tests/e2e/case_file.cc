/*
 * Parses end-to-end case files into Case values whose strings are final bytes, and turns program
 * output back into readable text for reports. ReadCaseFile runs a Reader over one file: it splits
 * the file into lines, and for each title line reads the directives, then the sections, then
 * checks the case as a whole. Names, input and section text pass through one escape-expanding
 * converter, which writes CP932 or leaves UTF-8 alone depending on the case's locale, so the
 * locale must be known before any name is read. Errors leave as CaseFileError carrying the
 * reader's current line number, which is therefore set before the line is parsed.
 */
#include "case_file.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace {

// The arguments of a case without an args: directive.
const std::string kDefaultArgs[] = {"target.bin", "script.kresp", "out.bin"};

// The banner kresp prints first whenever it has its three arguments; the
// runner puts it before such a case's stdout section.
const char kBannerJa[] = "■□■□■□■□■□■□\n□独自形式パッチソフト■\n■□■□■□■□■□■□\n";
const char kBannerEn[] =
    "------------------------\nKRESP script-driven patcher\n------------------------\n";

// Frees two things: the conversion descriptor and the heap cell that holds it. The cell exists
// because unique_ptr keeps a pointer to the descriptor, not the descriptor itself.
struct IconvCloser {
  void operator()(iconv_t* cd) const {
    iconv_close(*cd);
    delete cd;
  }
};
using Converter = std::unique_ptr<iconv_t, IconvCloser>;

Converter OpenConverter(const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  // iconv_open reports failure as (iconv_t)-1, not as null.
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw CaseFileError(std::string("iconv cannot convert ") + from + " to " + to);
  }
  return Converter(new iconv_t(cd));
}

// Converts as much as converts; stops at the first byte that does not.
// Returns how many input bytes were used.
size_t ConvertPrefix(iconv_t cd, const std::string& input, size_t from, std::string& output) {
  char* in = const_cast<char*>(input.data() + from);
  size_t inLeft = input.size() - from;
  while (inLeft > 0) {
    char buffer[4096];
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
    output.append(buffer, static_cast<size_t>(out - buffer));
    // E2BIG means just that the buffer is full: iconv has already moved in and inLeft past what it
    // converted, so the next round goes on from there. Any other error leaves them at the
    // offending sequence, which makes the returned count fall short of the input; callers detect
    // failure by that.
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) break;
  }
  return input.size() - from - inLeft;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// c must have passed IsHexDigit: the last return takes whatever is left to be A to F.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Reads one file, once: Read moves the collected cases out. The locale flag and the line number
// belong to the case and line being read at the moment.
class Reader {
 public:
  explicit Reader(std::string path) : path_(std::move(path)) {}

  std::vector<Case> Read() {
    std::ifstream stream(path_, std::ios::binary);
    if (!stream) throw CaseFileError(path_ + ": cannot be opened");
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    std::istringstream split(text);
    // Splits at LF alone; a CR before it stays part of the line.
    for (std::string line; std::getline(split, line);) lines.push_back(line);

    for (size_t i = 0; i < lines.size();) {
      lineNumber_ = i + 1;
      const std::string& line = lines[i];
      if (line.rfind("=== ", 0) == 0) {
        // ReadCase takes everything up to the next title line or the end of the file, so the
        // branches below see just the lines ahead of the first case.
        i = ReadCase(lines, i);
      } else if (line.empty() || line[0] == '#') {
        ++i;
      } else {
        Fail("text before the first case");
      }
    }
    if (cases_.empty()) Fail("no case in the file");
    return std::move(cases_);
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw CaseFileError(path_ + ":" + std::to_string(lineNumber_) + ": " + what);
  }

  // The title line is at lines[first]; returns the index of the line after
  // the case.
  size_t ReadCase(const std::vector<std::string>& lines, size_t first) {
    Case c;
    c.where = path_ + ":" + std::to_string(first + 1);
    c.title = lines[first].substr(4);
    c.args.assign(std::begin(kDefaultArgs), std::end(kDefaultArgs));
    c.banner = kBannerJa;
    bool haveStdout = false;
    size_t i = first + 1;
    // The locale decides how every name of the case is spelt, wherever it
    // stands among the directives.
    utf8Locale_ = false;
    // A first pass looks for the locale alone. Without it an args: or dir: line standing above
    // locale: would be turned into CP932 although the case wants UTF-8. If there are several
    // locale: lines the last one counts, as it does for c.locale.
    for (size_t d = i;
         d < lines.size() && lines[d].rfind("=== ", 0) != 0 && !IsSectionMarker(lines[d]); ++d) {
      if (lines[d].rfind("locale: ", 0) == 0) utf8Locale_ = IsUtf8Locale(lines[d].substr(8));
    }
    // Directives come before the first section.
    for (; i < lines.size(); ++i) {
      lineNumber_ = i + 1;
      const std::string& line = lines[i];
      if (line.rfind("=== ", 0) == 0 || IsSectionMarker(line)) break;
      if (line.empty() || line[0] == '#') continue;
      ReadDirective(c, line);
    }
    if (c.terminal && c.locale.empty()) Fail("'terminal' needs a locale: directive");
    // In a UTF-8 locale the programs write their texts in UTF-8.
    c.outputUtf8 = utf8Locale_;
    c.utf8Names = utf8Locale_;
    while (i < lines.size() && IsSectionMarker(lines[i])) {
      lineNumber_ = i + 1;
      // Strips "-- " and " --": "-- file a.bin hex --" leaves the words file, a.bin and hex.
      std::vector<std::string> words = Words(lines[i].substr(3, lines[i].size() - 6));
      size_t end = i + 1;
      while (end < lines.size() && !IsSectionMarker(lines[end]) &&
             lines[end].rfind("=== ", 0) != 0) {
        ++end;
      }
      std::vector<std::string> body(lines.begin() + static_cast<long>(i) + 1,
                                    lines.begin() + static_cast<long>(end));
      ReadSection(c, words, body, haveStdout);
      i = end;
    }
    // The checks that follow concern the whole case, so their errors point at its title line.
    lineNumber_ = first + 1;
    if (!haveStdout) Fail("case has no -- stdout -- section");
    if (c.status < 0) Fail("case has no status: directive");
    // The banner waits until here because the program, arguments, banner language and locale may
    // come in any order among the directives. It is converted just as the stdout section was, so
    // the two join in one encoding.
    if (c.program == "kresp" && c.args.size() == 3) {
      c.expectedStdout = Text(c.banner, !c.outputUtf8) + c.expectedStdout;
    }
    if (c.noOutputFile) {
      if (c.args.size() < 3) Fail("'no output file' needs an output argument");
      for (const NamedBytes& f : c.expectedFiles) {
        // Both names went through Name, so they are in the same encoding and compare byte for
        // byte.
        if (f.name == c.args[2]) Fail("'no output file' and an expected output file");
      }
    }
    cases_.push_back(std::move(c));
    return i;
  }

  // Seven characters is the shortest marker with something between its dashes, as in "-- x --".
  // The length test also keeps out "-- --", where the prefix and suffix share a space and the size
  // - 6 taken by ReadCase would wrap around.
  static bool IsSectionMarker(const std::string& line) {
    return line.size() >= 7 && line.rfind("-- ", 0) == 0 &&
           line.compare(line.size() - 3, 3, " --") == 0;
  }

  static std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream stream(text);
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
  }

  // Reads a decimal number with an optional K, M or G in powers of 1024: "64K" gives 64 << 10 =
  // 65536. ok is overwritten, and becomes false for missing digits, a number too large for
  // strtoull or another suffix.
  static uint64_t ParseSize(const std::string& text, bool& ok) {
    char* end = nullptr;
    // strtoull reports overflow through errno but does not clear it on success, so an older error
    // would be taken for this one.
    errno = 0;
    unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    ok = errno == 0 && end != text.c_str();
    std::string suffix(end);
    if (suffix == "K")
      value <<= 10;
    else if (suffix == "M")
      value <<= 20;
    else if (suffix == "G")
      value <<= 30;
    else if (!suffix.empty())
      ok = false;
    return value;
  }

  void ReadDirective(Case& c, const std::string& line) {
    // Returns the rest of the line after the key, or null when the line begins otherwise. The
    // pointer reaches into line, so it must not outlive it. Keys whose value is taken whole
    // include their space; "tags:" and "args:" leave it to Words, which lets a bare "args:" mean
    // no arguments at all.
    auto value = [&](const char* key) -> const char* {
      size_t n = std::char_traits<char>::length(key);
      return line.compare(0, n, key) == 0 ? line.c_str() + n : nullptr;
    };
    // Branches that find a malformed value clear this, and the single check at the end reports it.
    bool ok = true;
    if (const char* v = value("tags:")) {
      c.tags = Words(v);
    } else if (const char* v = value("program: ")) {
      c.program = v;
      if (c.program != "kresp" && c.program != "kresp-make") Fail("unknown program: " + line);
    } else if (const char* v = value("args:")) {
      c.args.clear();
      // The line is split before escapes are expanded, so \x20 puts a space inside an argument.
      for (const std::string& word : Words(v)) c.args.push_back(Name(word));
    } else if (const char* v = value("stdin: ")) {
      c.stdinBytes = Text(v);
    } else if (line == "stdin stays open") {
      c.keepStdinOpen = true;
    } else if (const char* v = value("limit fsize: ")) {
      c.limits.fileSize = ParseSize(v, ok);
    } else if (const char* v = value("limit as: ")) {
      c.limits.addressSpace = ParseSize(v, ok);
    } else if (const char* v = value("limit stack: ")) {
      c.limits.stack = ParseSize(v, ok);
    } else if (const char* v = value("timeout: ")) {
      uint64_t seconds = ParseSize(v, ok);
      ok = ok && seconds > 0 && seconds < 3600;
      c.timeoutSeconds = static_cast<int>(seconds);
    } else if (const char* v = value("status: ")) {
      uint64_t status = ParseSize(v, ok);
      ok = ok && status <= 255;
      c.status = static_cast<int>(status);
    } else if (line == "expect timeout") {
      c.expectTimeout = true;
    } else if (const char* v = value("dir: ")) {
      c.directories.push_back(Name(v));
    } else if (const char* v = value("symlink: ")) {
      std::string rest(v);
      // The first arrow separates the two, again before escapes are expanded.
      size_t arrow = rest.find(" -> ");
      if (arrow == std::string::npos) Fail("symlink: NAME -> TARGET expected");
      c.symlinks.push_back({Name(rest.substr(0, arrow)), Name(rest.substr(arrow + 4))});
    } else if (const char* v = value("fifo: ")) {
      c.fifos.push_back(Name(v));
    } else if (const char* v = value("chmod: ")) {
      std::vector<std::string> words = Words(v);
      char* end = nullptr;
      // The mode is octal: "chmod: out.bin 644" gives 0644. end stays null unless there are
      // exactly two words, so the next line catches a wrong word count as well as stray characters
      // after the digits.
      unsigned long mode = words.size() == 2 ? std::strtoul(words[1].c_str(), &end, 8) : 0;
      ok = end != nullptr && *end == '\0' && mode <= 07777;
      if (ok) c.modes.emplace_back(Name(words[0]), static_cast<unsigned>(mode));
    } else if (const char* v = value("locale: ")) {
      c.locale = v;
    } else if (const char* v = value("env: ")) {
      const std::string variable = v;
      // The name before the = must not be empty; the value may be. The text is kept as written,
      // without escapes or conversion.
      ok = variable.find('=') != std::string::npos && variable.find('=') > 0;
      if (ok) c.environment.push_back(variable);
    } else if (line == "terminal") {
      c.terminal = true;
    } else if (const char* v = value("closed: ")) {
      for (const std::string& word : Words(v)) {
        ok = ok && (word == "0" || word == "1" || word == "2");
        if (ok) c.closedDescriptors.push_back(word[0] - '0');
      }
    } else if (line == "host device") {
      c.hostDevice = true;
    } else if (line == "unprivileged") {
      c.unprivileged = true;
    } else if (line == "no output file") {
      c.noOutputFile = true;
    } else if (const char* v = value("banner: ")) {
      const std::string language = v;
      if (language != "ja" && language != "en") Fail("banner: ja or banner: en expected");
      c.banner = language == "en" ? kBannerEn : kBannerJa;
    } else {
      Fail("unknown directive: " + line);
    }
    if (!ok) Fail("bad number in: " + line);
  }

  // words holds the marker's content: the kind, then a name for file and expect, then flags.
  // c.outputUtf8 must already be set. body is a copy because its trailing blank lines are removed
  // here.
  void ReadSection(Case& c, const std::vector<std::string>& words, std::vector<std::string> body,
                   bool& haveStdout) {
    if (words.empty()) Fail("empty section marker");
    const std::string& kind = words[0];
    size_t flagsFrom = 1;
    std::string name;
    if (kind == "file" || kind == "expect") {
      if (words.size() < 2) Fail("section needs a file name");
      name = Name(words[1]);
      flagsFrom = 2;
    } else if (kind != "stdout" && kind != "stderr") {
      Fail("unknown section: " + kind);
    }
    bool hex = false, noEol = false;
    for (size_t w = flagsFrom; w < words.size(); ++w) {
      if (words[w] == "hex" && kind != "stdout" && kind != "stderr")
        hex = true;
      else if (words[w] == "noeol")
        noEol = true;
      else
        Fail("unknown section flag: " + words[w]);
    }
    while (!body.empty() && body.back().empty()) body.pop_back();
    std::string bytes;
    if (hex) {
      if (noEol) Fail("noeol has no meaning in a hex section");
      bytes = Hex(body);
    } else {
      std::string text;
      // Lines get their LF back before escapes are expanded, so a \{N*TEXT} repeat may span lines.
      // The body lines a and b give "a\nb\n", or "a\nb" with noeol.
      for (const std::string& line : body) text += line + "\n";
      if (noEol && !text.empty()) text.pop_back();
      // Just the program's output follows the locale. The contents of file and expect sections
      // become CP932 even in a UTF-8 locale, though their names do not.
      const bool output = kind == "stdout" || kind == "stderr";
      bytes = output && c.outputUtf8 ? Text(text, false) : Text(text);
    }
    if (kind == "stdout") {
      if (haveStdout) Fail("second stdout section");
      haveStdout = true;
      c.expectedStdout = std::move(bytes);
    } else if (kind == "stderr") {
      if (!c.expectedStderr.empty()) Fail("second stderr section");
      c.expectedStderr = std::move(bytes);
    } else if (kind == "file") {
      c.files.push_back({name, std::move(bytes)});
    } else {
      c.expectedFiles.push_back({name, std::move(bytes)});
    }
  }

  // Hex section: pairs of hex digits, XX*COUNT (COUNT decimal), "ASCII"
  // strings, and # comments to the end of the line.
  std::string Hex(const std::vector<std::string>& body) {
    std::string bytes;
    for (const std::string& raw : body) {
      size_t p = 0;
      while (p < raw.size()) {
        char ch = raw[p];
        if (ch == ' ' || ch == '\t') {
          ++p;
        } else if (ch == '#') {
          break;
        } else if (ch == '"') {
          // The string is copied byte for byte, without escapes or conversion, and a # inside it
          // begins no comment.
          size_t close = raw.find('"', p + 1);
          if (close == std::string::npos) Fail("unterminated string in hex section");
          bytes += raw.substr(p + 1, close - p - 1);
          p = close + 1;
        } else if (p + 1 < raw.size() && IsHexDigit(ch) && IsHexDigit(raw[p + 1])) {
          // "4F" gives 4 * 16 + 15 = 79. A count must follow directly: "00*16" appends sixteen
          // zero bytes, while "00 *16" fails at the star.
          char byte = static_cast<char>(HexValue(ch) * 16 + HexValue(raw[p + 1]));
          p += 2;
          if (p < raw.size() && raw[p] == '*') {
            size_t digitsEnd = p + 1;
            while (digitsEnd < raw.size() && raw[digitsEnd] >= '0' && raw[digitsEnd] <= '9') {
              ++digitsEnd;
            }
            if (digitsEnd == p + 1) Fail("count expected after *");
            bytes.append(std::stoull(raw.substr(p + 1, digitsEnd - p - 1)), byte);
            p = digitsEnd;
          } else {
            bytes += byte;
          }
        } else {
          Fail(std::string("bad hex at '") + raw.substr(p) + "'");
        }
      }
    }
    return bytes;
  }

  // Ignores case and accepts both spellings, so ja_JP.UTF-8 and en_US.utf8 both match. The cast to
  // unsigned char is needed because tolower is undefined for negative values other than EOF.
  static bool IsUtf8Locale(const std::string& name) {
    std::string lowered;
    for (char ch : name) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return lowered.find(".utf-8") != std::string::npos ||
           lowered.find(".utf8") != std::string::npos;
  }

  // A name: text, in UTF-8 as it stands when the case's locale is UTF-8.
  std::string Name(const std::string& text) { return Text(text, !utf8Locale_); }

  // Text: UTF-8 written as CP932 (unless convert is false), with \xNN for a
  // raw byte and \{N*TEXT} for N copies of TEXT (which may hold escapes and
  // further repeats).
  std::string Text(const std::string& text, bool convert = true) {
    size_t p = 0;
    return TextUntil(text, p, false, convert);
  }

  // Expands text from p on, leaving p after what it used. A repeat calls this again with inRepeat
  // set; that call returns just past its closing brace, and the caller appends the result count
  // times. So a\{3*xy}b gives axyxyxyb, and \{2*a\{2*b}} gives abbabb.
  std::string TextUntil(const std::string& text, size_t& p, bool inRepeat, bool convert) {
    std::string bytes, literal;
    // Plain characters gather in literal and are converted as a run, so a multi-byte UTF-8
    // character reaches iconv whole. Every escape flushes first, which keeps the bytes in order
    // and lets \xNN bypass the conversion.
    auto flush = [&] {
      if (literal.empty()) return;
      if (!convert) {
        bytes += literal;
        literal.clear();
        return;
      }
      std::string converted;
      if (ConvertPrefix(*toCp932_, literal, 0, converted) != literal.size()) {
        Fail("text does not convert to CP932: " + literal);
      }
      // Returns the shared descriptor to its initial state, so that one run does not affect the
      // next.
      iconv(*toCp932_, nullptr, nullptr, nullptr, nullptr);
      bytes += converted;
      literal.clear();
    };
    while (p < text.size()) {
      char ch = text[p];
      if (ch == '\\' && p + 3 < text.size() && text[p + 1] == 'x' && IsHexDigit(text[p + 2]) &&
          IsHexDigit(text[p + 3])) {
        flush();
        bytes += static_cast<char>(HexValue(text[p + 2]) * 16 + HexValue(text[p + 3]));
        p += 4;
      } else if (ch == '\\' && p + 1 < text.size() && text[p + 1] == '{') {
        flush();
        // The first character after the brace that is no digit must be the star itself, which
        // proves the count is digits alone; star == p + 2 would be an empty count.
        size_t star = text.find('*', p + 2);
        if (star == std::string::npos || star == p + 2 ||
            text.find_first_not_of("0123456789", p + 2) != star) {
          Fail("\\{COUNT*TEXT} expected");
        }
        unsigned long long count = std::stoull(text.substr(p + 2, star - p - 2));
        p = star + 1;
        std::string once = TextUntil(text, p, true, convert);
        bytes.reserve(bytes.size() + once.size() * count);
        for (unsigned long long n = 0; n < count; ++n) bytes += once;
      } else if (ch == '}' && inRepeat) {
        flush();
        ++p;
        return bytes;
      } else {
        // A backslash that begins neither escape also lands here and stands for itself.
        literal += ch;
        ++p;
      }
    }
    if (inRepeat) Fail("unterminated \\{");
    flush();
    return bytes;
  }

  std::string path_;
  // Counted from 1, for Fail.
  size_t lineNumber_ = 0;
  bool utf8Locale_ = false;  // the current case's locale is UTF-8: so are its names
  std::vector<Case> cases_;
  // Opened with the Reader, so a system whose iconv lacks CP932 fails before any file is read.
  Converter toCp932_ = OpenConverter("CP932", "UTF-8");
};

}  // namespace

std::vector<Case> ReadCaseFile(const std::string& path) { return Reader(path).Read(); }

std::string Utf8ForDisplay(const std::string& bytes) {
  std::string out;
  for (char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    // Bytes from 0x80 up pass through unchecked, so text that is not valid UTF-8 stays so.
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += ch;
    }
  }
  return out;
}

std::string Cp932ForDisplay(const std::string& bytes) {
  Converter cd = OpenConverter("UTF-8", "CP932");
  std::string out;
  size_t p = 0;
  while (p < bytes.size()) {
    unsigned char ch = static_cast<unsigned char>(bytes[p]);
    if ((ch < 0x20 && ch != '\n') || ch == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", ch);
      out += escaped;
      ++p;
      continue;
    }
    // Convert up to the next control byte, then show what did not convert.
    size_t stop = p;
    while (stop < bytes.size()) {
      unsigned char c = static_cast<unsigned char>(bytes[stop]);
      if ((c < 0x20 && c != '\n') || c == 0x7F) break;
      ++stop;
    }
    std::string run = bytes.substr(p, stop - p);
    // The run holds at least one byte, as bytes[p] is no control byte. Either some of it converts
    // or its first byte is escaped below, so p moves on in every round.
    size_t used = ConvertPrefix(*cd, run, 0, out);
    iconv(*cd, nullptr, nullptr, nullptr, nullptr);
    p += used;
    // p now stands at the byte that stopped the conversion. It alone is escaped and the rest is
    // tried afresh: 41 82, a letter and a lead byte cut off by the end, shows as A\x82.
    if (used < run.size()) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(bytes[p]));
      out += escaped;
      ++p;
    }
  }
  return out;
}
