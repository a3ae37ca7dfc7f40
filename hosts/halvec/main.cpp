// The terminal host: starts a language session, logs on, and runs the
// interpreter over the command files given and then standard input. At a
// terminal it shows a prompt and edits lines with history; otherwise it
// prints only what the commands print. Questions of the session (QUIT's,
// a replace confirmation) are answered from the same input as the commands,
// so a piped script answers them with a line of its own; once the input has
// ended, the questions the session asks as it closes are answered no.
//
//   halvec [--debug-server] [connect-string] [command-file...]
//   halvec --convert LIBRARY [--log FILE] [--append] [--report-only] [--save-as NEWFILE]
//   halvec --version | --help
//
// --convert converts the version-1 units of a library file without windows:
// every change is applied (none with --report-only), the log is written, and
// the converted library goes only to the --save-as file, never over the
// original. It prints "conversion result N" and the log's path; the exit
// status is 0 for results 0 to 3 and 1 when the conversion failed.
//
// --help prints the usage and exits 0; an unknown option prints it to
// standard error and exits 2, as do wrong arguments of --convert.
//
// --debug-server makes the session a debugger server: the address and a
// one-time token go to standard error, and the host waits until a Java
// debugger front end has attached with them.
//
// Exit status: 0 after QUIT or the end of input; when not interactive, 1 if
// the last command failed and 2 if the input ended inside a statement (a
// line says where it began; none of it runs); 3 if the session cannot start
// or log on. Comments, over one line or several, change no status.
#include <editline/readline.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "input_lines.h"
#include "qz.h"

namespace {

constexpr const char* kUsage =
    "usage: halvec [--debug-server] [CONNECT] [COMMAND-FILE...]\n"
    "       halvec --convert LIBRARY [--log FILE] [--append] [--report-only] [--save-as NEWFILE]\n"
    "       halvec --version\n"
    "       halvec --help\n"
    "\n"
    "Runs the interpreter over the command files, then over standard input.\n"
    "CONNECT is user[/password][@database] (default \"/\"); without a password\n"
    "one is asked for. --debug-server waits for a Java debugger front end.\n"
    "--convert converts a library's version-1 units without windows; a --log\n"
    "file that exists is replaced, or added to with --append.\n";

constexpr int kBadUsage = 2;
// The longest line taken from piped standard input (1 MiB, as hvsql takes).
constexpr std::size_t kInputLineMax = std::size_t{1} << 20;

int usageError(const std::string& what) {
  std::fprintf(stderr, "halvec: %s\n%s", what.c_str(), kUsage);
  return kBadUsage;
}

std::atomic<int> gInterrupted{0};

// Ctrl-C only raises flags: the session's interrupt check turns the pause
// request into a stop of the running program.
void onInterrupt(int) {
  qzpause();
  gInterrupted.store(1);
}

// Standard input when the line editor is not in use: the main loop, a
// password and lines read while stored code stands stopped share one buffer.
halvec_host::InputLines& input() {
  static halvec_host::InputLines lines(STDIN_FILENO, kInputLineMax);
  return lines;
}

bool readInputLine(std::string& line) { return input().read(line); }

// Lines read while stored code stands stopped in the database under the
// line being interpreted: the same input as the main loop's.
struct NestedInput {
  bool interactive = false;
  std::string line;
};

const char* readNested(void* data, const char* prompt) {
  auto& in = *static_cast<NestedInput*>(data);
  if (in.interactive) {
    // A Ctrl-C that came while the last command typed here ran was that
    // command's.
    gInterrupted.store(0);
    qzpausetaken();
    char* got = readline(prompt);
    if (gInterrupted.exchange(0)) {
      // As at the main prompt: Ctrl-C drops the pending input and the
      // stop stays.
      qzpausetaken();
      std::free(got);
      std::printf("\n");
      return qzinputdropped();
    }
    if (!got) return nullptr;
    in.line = got;
    std::free(got);
    if (!in.line.empty()) add_history(qzmask(in.line.c_str()));
    return in.line.c_str();
  }
  if (!readInputLine(in.line)) return nullptr;
  return in.line.c_str();
}

// Answers to the session's questions, read from the same input as the
// commands. Piped, the question and the answer are printed as one line, so
// the output reads as it would at a terminal. Only y, yes, n or no answer;
// any other line is the script's next statement: it is kept for the main
// loop and the question gets the script's answer, shown with the reason. A
// command whose question meets the end of the input fails; once the input
// has ended for good, the session's closing questions (saving an open
// library) are answered no, which writes nothing the script did not ask
// for, and the answer is shown. At a terminal a line that is no answer asks
// again; an empty one is no.
struct Answers {
  bool interactive = false;
  bool ended = false;
  std::string line;
};

const char* readAnswer(void* data, const char* question, int fallback) {
  auto& a = *static_cast<Answers*>(data);
  std::string prompt(question);
  if (!prompt.empty() && prompt.back() != ' ') prompt += ' ';
  if (a.interactive) {
    for (;;) {
      std::fflush(stdout);
      char* got = readline(prompt.c_str());
      if (!got) return nullptr;
      a.line = got;
      std::free(got);
      if (a.line.empty() || qzanswerof(a.line.c_str()) >= 0) return a.line.c_str();
      std::printf("Answer y or n.\n");
    }
  }
  std::fputs(prompt.c_str(), stdout);
  if (a.ended) {
    a.line = "n";
    std::printf("%s (the input has ended)\n", a.line.c_str());
    return a.line.c_str();
  }
  if (!readInputLine(a.line)) {
    std::fputs("\n", stdout);
    return nullptr;
  }
  if (qzanswerof(a.line.c_str()) < 0) {
    input().unread(std::move(a.line));
    std::printf("%s\n", qzscriptanswer(fallback));
    a.line = fallback ? "y" : "n";
    return a.line.c_str();
  }
  std::printf("%s\n", a.line.c_str());
  return a.line.c_str();
}

// Whether a line begins with "/*": a comment that may go on over lines.
bool opensComment(const std::string& line) {
  const std::size_t i = line.find_first_not_of(" \t\r");
  return i != std::string::npos && line.compare(i, 2, "/*") == 0;
}

bool isFile(std::string_view name) {
  // The word may be a connect string: the names tried are built in a local
  // buffer that is wiped afterwards, not in copies left on the heap.
  std::array<char, 4096> path{};
  bool found = false;
  for (const std::string_view ext : {"", ".hvd", ".hvs"}) {
    if (name.size() + ext.size() >= path.size()) continue;
    std::memcpy(path.data(), name.data(), name.size());
    std::memcpy(path.data() + name.size(), ext.data(), ext.size());
    path[name.size() + ext.size()] = '\0';
    struct stat st {};
    if (::stat(path.data(), &st) == 0 && S_ISREG(st.st_mode)) {
      found = true;
      break;
    }
  }
  qzwipe(path.data(), path.size());
  return found;
}

// Whether a word is named as a command file (ends in .hvs or .hvd, in any
// case): one that names no file is reported missing, never taken as a user.
bool commandFileName(std::string_view word) {
  if (word.size() < 4) return false;
  std::string ext;
  for (const char c : word.substr(word.size() - 4)) ext += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".hvs" || ext == ".hvd";
}

// A connect string in guarded memory, wiped when it goes.
struct SecretFree {
  void operator()(qzsecret* s) const { qzsecretfree(s); }
};
using Secret = std::unique_ptr<qzsecret, SecretFree>;

std::string askPassword(std::string_view user) {
  std::fprintf(stderr, "Password for %.*s: ", static_cast<int>(user.size()), user.data());
  std::fflush(stderr);
  termios old {};
  const bool tty = ::tcgetattr(STDIN_FILENO, &old) == 0;
  if (tty) {
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string password;
  readInputLine(password);
  if (tty) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
  std::fprintf(stderr, "\n");
  return password;
}

// user[@database] with the password asked for, as one connect string in
// guarded memory; the copies made on the way are wiped.
Secret withPassword(std::string_view connect) {
  const std::size_t at = connect.find('@');
  const std::string_view user = connect.substr(0, at);
  std::string password = askPassword(user);
  std::string full;
  full.reserve(connect.size() + 1 + password.size());
  full.append(user).append("/").append(password);
  if (at != std::string_view::npos) full.append(connect.substr(at));
  Secret made(qzsecretmake(full.data(), full.size()));
  qzwipe(full.data(), full.size());
  qzwipe(password.data(), password.size());
  return made;
}

std::string historyFile() {
  const char* home = std::getenv("HOME");
  return home ? std::string(home) + "/.halvec_history" : std::string();
}

// halvec --convert ...: the arguments after --convert.
int convert(qzenv* env, qzsession* session, const std::vector<std::string>& args) {
  qzconversion how{};
  bool append = false, reportOnly = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--log" && hasValue) {
      how.log = args[++i].c_str();
    } else if (a == "--save-as" && hasValue) {
      how.saveAs = args[++i].c_str();
    } else if (a == "--append") {
      append = true;
    } else if (a == "--report-only") {
      reportOnly = true;
    } else if (!how.library && !a.starts_with("--")) {
      how.library = a.c_str();
    } else {
      how.library = nullptr;
      break;
    }
  }
  if (!how.library) return usageError("--convert needs one library file and the options shown");
  if (reportOnly && how.saveAs) {
    // A report changes nothing: there is no converted library to write.
    return usageError("--report-only writes no library: leave out --save-as");
  }
  how.append = append ? 1 : 0;
  how.reportOnly = reportOnly ? 1 : 0;
  char logPath[4096];
  const int result = qzzcxbatchconvert(env, session, &how, logPath, sizeof logPath);
  std::printf("conversion result %d\n", result);
  if (logPath[0]) std::printf("log: %s\n", logPath);
  if (result == 4) std::fprintf(stderr, "%s\n", qzenverror(env));
  return result == 4 ? 1 : 0;
}

// The program; main runs it on a wiped stack.
int run(int argc, char** argv) {
  // The arguments themselves, not copies: the connect string among them is
  // wiped in place once it is read.
  std::vector<char*> args(argv + 1, argv + argc);
  // Options come first; what follows the first word that is no option (or
  // "--") is a connect string and command files. --convert takes the rest.
  for (const std::string_view a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "--convert") break;
    if (a == "--") {
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
    if (a == "--debug-server" && i == 0) continue;
    if (a == "--version" && args.size() == 1) continue;
    if (a.size() > 1 && a[0] == '-') return usageError("unknown option " + std::string(a));
    break;
  }
  const bool debugServer = !args.empty() && std::string_view(args.front()) == "--debug-server";
  if (debugServer) args.erase(args.begin());
  const bool versionOnly = !args.empty() && std::string_view(args.front()) == "--version";
  const bool converting = !args.empty() && std::string_view(args.front()) == "--convert";
  // The connect string goes from argv into guarded memory before anything
  // else is done, and from there to the logon only: the password is not kept.
  Secret connect;
  std::size_t first = 0;
  if (!versionOnly && !converting && !args.empty() && !isFile(args.front()) && !commandFileName(args.front())) {
    connect.reset(qzsecrettake(args.front()));
    first = 1;
  } else {
    connect.reset(qzsecretmake("/", 1));
  }
  qzenv* env = qzenvcreate();
  qzsession* session = qzpbuhalveccxinit(env, nullptr, nullptr);
  if (!session) {
    std::fprintf(stderr, "The session could not be started: %s\n", qzenverror(env));
    qzenvdestroy(env);
    return versionOnly ? 1 : 3;
  }
  const bool interactive = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
  if (versionOnly || interactive) std::printf("%s\n", qzsessionbanner(session));
  if (versionOnly) {
    unsigned rc = qzsessiondestroy(session);
    qzenvdestroy(env);
    return rc ? 1 : 0;
  }
  std::fflush(stdout);
  if (converting) {
    const int rc = qzsessionpackages(session) == 0
                       ? convert(env, session, std::vector<std::string>(args.begin() + 1, args.end()))
                       : 3;
    if (rc == 3) std::fprintf(stderr, "The session could not start its packages: %s\n", qzenverror(env));
    qzsessiondestroy(session);
    qzenvdestroy(env);
    return rc;
  }

  if (qzneedspassword(qzsecrettext(connect.get()))) connect = withPassword(qzsecrettext(connect.get()));
  const bool loggedOn = qzsessionlogon(env, session, qzsecrettext(connect.get())) == 0;
  connect.reset();
  // Java packages too: Java itself starts only when one of them is called.
  if (!loggedOn || qzsessionpackages(session) != 0 || qzsessionjava(session) != 0) {
    std::fprintf(stderr, "The session could not log on: %s\n", qzenverror(env));
    qzsessiondestroy(session);
    qzenvdestroy(env);
    return 3;
  }

  if (debugServer && qzdebugserverstart(env, session) != 0) {
    std::fprintf(stderr, "The debugger server could not start: %s\n", qzenverror(env));
    qzsessiondestroy(session);
    qzenvdestroy(env);
    return 3;
  }

  struct sigaction sa {};
  sa.sa_handler = onInterrupt;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);

  const std::string history = interactive ? historyFile() : std::string();
  if (interactive) {
    rl_catch_signals = 0;
    using_history();
    if (!history.empty()) read_history(history.c_str());
  }
  // Before the command files run: a stop in stored code takes the file's
  // next lines, and this input only once the file has ended at the stop.
  NestedInput nested;
  nested.interactive = interactive;
  qzsetlinereader(session, readNested, &nested);

  // Questions too: a command file's own are answered by its next lines.
  Answers answers;
  answers.interactive = interactive;
  qzsetconfirmreader(session, readAnswer, &answers);

  int last = 0;
  bool quit = false;
  for (std::size_t i = first; i < args.size() && !quit; ++i) {
    last = qzinputfile(session, args[i]);
    quit = last == 3;
  }

  bool newInput = true;
  // Where the statement being collected began, the result standing before
  // it, and its lines while it opened with a comment (a comment over several
  // lines changes no status either).
  std::size_t lineNumber = 0, began = 0;
  int before = last;
  std::string comment;
  while (!quit) {
    // A line may hold a password (.connect): it gets room for the line end
    // added below, so it is never moved and leaves no copy behind, and it
    // is wiped once interpreted, as is the line editor's copy.
    std::string line;
    line.reserve(256);
    const struct Wipe {
      std::string& text;
      ~Wipe() { qzwipe(text.data(), text.size()); }
    } wipeLine{line};
    if (interactive) {
      const char* prompt = qzprompt(session);
      char* got = readline(newInput ? prompt : qzcontinuationprompt(prompt));
      if (gInterrupted.exchange(0)) {
        // At the prompt Ctrl-C drops the pending input.
        qzpausetaken();
        std::free(got);
        std::printf("\n");
        newInput = true;
        continue;
      }
      if (!got) break;
      line = got;
      qzwipe(got, line.size());
      std::free(got);
      if (rl_line_buffer) qzwipe(rl_line_buffer, std::strlen(rl_line_buffer));
      // Masked with what the statement's earlier lines left open, so a
      // password on a line of its own is hidden too.
      const char* kept = qzmasktyped(session, line.c_str(), newInput ? 1 : 0);
      if (!line.empty()) add_history(kept);
    } else {
      if (!readInputLine(line)) break;
    }
    // Piped, answers to questions are lines of the same input.
    lineNumber = interactive ? lineNumber + 1 : input().count();
    // A line that never ends must not take all memory: past the bound the
    // line is refused whole, with the statement it would have continued.
    if (!interactive && input().tooLong()) {
      std::fflush(stdout);
      std::printf("halvec: line %zu is longer than %zu bytes and is refused%s.\n", lineNumber, kInputLineMax,
                  newInput ? "" : ", with the statement it continued");
      last = 1;
      newInput = true;
      continue;
    }
    // A NUL byte would cut the line where the interpreter reads it, and what
    // followed would be lost or swallowed: the line is refused whole, with
    // the statement it would have continued.
    if (const std::size_t nul = line.find('\0'); nul != std::string::npos) {
      std::fflush(stdout);
      std::printf("halvec: a line holding a NUL byte (at byte %zu) is refused%s.\n", nul + 1,
                  newInput ? "" : ", with the statement it continued");
      last = 1;
      newInput = true;
      continue;
    }
    // A blank or comment line outside a statement leaves the status of the
    // command before it: a script's exit status is its last command's.
    if (newInput && !interactive && qznostatus(line.c_str())) continue;
    line += '\n';
    if (newInput) {
      began = lineNumber;
      before = last;
      comment.clear();
    }
    if (newInput ? opensComment(line) : !comment.empty()) comment += line;
    // With the next line already read nobody waits for this line's output;
    // a debugger front end may, so its server writes through.
    qzholdoutput(!interactive && !debugServer && input().buffered());
    last = qzinterpret(session, line.c_str(), newInput ? 1 : 0);
    if (last == 0 && !comment.empty() && !interactive && qznostatus(comment.c_str())) last = before;
    if (interactive) std::fflush(stdout);
    gInterrupted.store(0);
    qzpausetaken();
    newInput = last != 2;
    quit = last == 3;
  }
  if (!quit && last == 2) {
    // Nothing of a statement the input cut off runs; the user learns where
    // it began, since the statements after an unclosed block went into it.
    std::printf("halvec: the input ended inside a statement begun at line %zu: that statement was not run.\n",
                began);
    std::fflush(stdout);
  }
  if (interactive && !history.empty()) write_history(history.c_str());
  answers.ended = true;
  qzdebugserverstop(env, session);
  qzsessiondestroy(session);
  qzenvdestroy(env);
  if (quit || interactive) return 0;
  return last == 1 ? 1 : (last == 2 ? 2 : 0);
}

}  // namespace

int main(int argc, char** argv) { return qzrunwiped(argc, argv, run); }
