#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "message.h"

namespace kresp {

// What a piece of printed text is made of. The texts of messages.h and
// lines quoted from scripts are Shift_JIS; a path from the command line is in
// whatever terms the command line gave it. A console that shows text to a
// person converts each piece from what it is.
enum class TextKind { kShiftJis, kCommandLine };

// What a piece of printed text is to its reader: a result of the run (what
// was written, values, findings) or a diagnostic (the usage after a wrong
// command line, a refusal, an error, a notice). A console may keep them
// apart, as standard output and standard error, or show both in one stream.
// The details of a refusal (where and why: the script line, the system's
// reason, a hint) always go apart from both, as standard error, so that
// what the programs print elsewhere stays as callers know it.
enum class Stream { kResults, kDiagnostics, kDetails };

// The programs' only way to the user: the output streams for every text and
// standard input for the yes/no question and the final wait. Both readers
// share one input stream, so what one leaves unread the other sees.
class Console {
 public:
  virtual ~Console() = default;
  virtual void Write(const char* bytes, size_t count, TextKind kind, Stream stream) = 0;
  // The next input byte, or -1 at the end of input or on a read error.
  virtual int ReadByte() = 0;

  // The language of every message printed on it.
  Language language = Language::kJapanese;
  // Whether a person reads the output as it comes, on a terminal, so that a
  // wait for input must say what it waits for.
  bool interactive = false;
  // Where set, every text printed on this console (Print, Diagnose, Detail)
  // is also written to the twin, in the twin's own language, so that one
  // run's log can be shown in both languages. Nothing is read from it.
  Console* twin = nullptr;
};

// Shows nothing and reads the end of input: the console of runs that nobody
// watches, such as the maker's trial run of a new script.
class SilentConsole : public Console {
 public:
  void Write(const char*, size_t, TextKind, Stream) override {}
  int ReadByte() override { return -1; }
};

// The language of every message, wherever the output goes, so that a
// terminal, a pipe and a file read alike. choice, the value of KRESP_LANG
// ("ja", "EN", "ja_JP.UTF-8", "english", ...), decides when it is set and
// not empty. Otherwise the user's locale does, as gettext reads it:
// languages, LANGUAGE's colon-separated list, counts unless locale (LC_ALL,
// LC_MESSAGES or LANG, the first set) names no language, and the first of
// its entries that we have texts in decides. Japanese for Japanese; for a
// name without a language ("C", "POSIX", "C.UTF-8", none) the programs' own
// texts, Japanese; English for any other language.
Language ChooseLanguage(std::string_view choice, std::string_view languages,
                        std::string_view locale);

// Prints a text of messages.h in the console's language, as a result. Its
// "%s" takes arg, of the given kind, and its "%06X" takes number; the texts
// hold at most one of them.
void Print(Console& console, const Message& format, std::string_view arg = {},
           TextKind argKind = TextKind::kShiftJis);
void Print(Console& console, const Message& format, uint32_t number);

// The same as a diagnostic.
void Diagnose(Console& console, const Message& format, std::string_view arg = {},
              TextKind argKind = TextKind::kShiftJis);

// The same with text, a message in the console's language, as its "%s".
void Diagnose(Console& console, const Message& format, const Message& text);

// The same as a detail of a refusal.
void Detail(Console& console, const Message& format, std::string_view arg = {},
            TextKind argKind = TextKind::kShiftJis);

// Refuses a command: diagnoses its context line, the format context filled with
// the command's argument text, then raises text as a PatchError.
[[noreturn]] void Refuse(Console& console, const Message& context, std::string_view args,
                         const Message& text, TextKind argKind = TextKind::kShiftJis);

// Prints question and reads an answer line, at most 63 bytes at a time: one
// that begins with y/Y is a yes (true), n/N a no (false); after any other
// read the question is printed again, so that a wrong key never leaves the user waiting in silence.
// The end of input, or a read error, counts as a no, and sets *ended when given.
bool AskYesNo(Console& console, const Message& question, bool* ended = nullptr);

}  // namespace kresp
