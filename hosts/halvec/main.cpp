// The terminal host: starts a language session, logs on, and runs the
// interpreter over the command files given and then standard input. At a
// terminal it shows a prompt and edits lines with history; otherwise it
// prints only what the commands print.
//
//   halvec [connect-string] [command-file...]
//
// Exit status: 0 after QUIT or the end of input; when not interactive, 1 if
// the last command failed and 2 if the input ended inside a statement; 3 if
// the session cannot start or log on.
#include <editline/readline.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "qz.h"

namespace {

std::atomic<int> gInterrupted{0};

// Ctrl-C only raises flags: the session's interrupt check turns the pause
// request into a stop of the running program.
void onInterrupt(int) {
  qzpause();
  gInterrupted.store(1);
}

bool isFile(const std::string& name) {
  struct stat st {};
  for (const char* ext : {"", ".hvd", ".hvs"})
    if (::stat((name + ext).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
  return false;
}

std::string askPassword(const std::string& user) {
  std::fprintf(stderr, "Password for %s: ", user.c_str());
  std::fflush(stderr);
  termios old {};
  const bool tty = ::tcgetattr(STDIN_FILENO, &old) == 0;
  if (tty) {
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string password;
  std::getline(std::cin, password);
  if (tty) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
  std::fprintf(stderr, "\n");
  return password;
}

std::string historyFile() {
  const char* home = std::getenv("HOME");
  return home ? std::string(home) + "/.halvec_history" : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool versionOnly = !args.empty() && args.front() == "--version";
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

  std::string connect = "/";
  std::size_t first = 0;
  if (!args.empty() && !isFile(args.front())) {
    connect = args.front();
    first = 1;
  }
  if (qzneedspassword(connect.c_str())) {
    const std::size_t at = connect.find('@');
    const std::string user = connect.substr(0, at);
    connect = user + "/" + askPassword(user) + (at == std::string::npos ? "" : connect.substr(at));
  }
  const bool loggedOn = qzsessionlogon(env, session, connect.c_str()) == 0;
  // The password is not kept.
  std::fill(connect.begin(), connect.end(), '\0');
  if (!loggedOn || qzsessionpackages(session) != 0) {
    std::fprintf(stderr, "The session could not log on: %s\n", qzenverror(env));
    qzsessiondestroy(session);
    qzenvdestroy(env);
    return 3;
  }

  struct sigaction sa {};
  sa.sa_handler = onInterrupt;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);

  int last = 0;
  bool quit = false;
  for (std::size_t i = first; i < args.size() && !quit; ++i) {
    last = qzinputfile(session, args[i].c_str());
    quit = last == 3;
  }

  const std::string history = interactive ? historyFile() : std::string();
  if (interactive) {
    rl_catch_signals = 0;
    using_history();
    if (!history.empty()) read_history(history.c_str());
  }
  bool newInput = true;
  while (!quit) {
    std::string line;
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
      std::free(got);
      if (!line.empty()) add_history(qzmask(line.c_str()));
    } else {
      if (!std::getline(std::cin, line)) break;
    }
    line += '\n';
    last = qzinterpret(session, line.c_str(), newInput ? 1 : 0);
    std::fflush(stdout);
    gInterrupted.store(0);
    qzpausetaken();
    newInput = last != 2;
    quit = last == 3;
  }
  if (interactive && !history.empty()) write_history(history.c_str());
  qzsessiondestroy(session);
  qzenvdestroy(env);
  if (quit || interactive) return 0;
  return last == 1 ? 1 : (last == 2 ? 2 : 0);
}
