// Java sources compiled by the JDK's javac, run as a child process with an argument vector (no shell).
#include "java_compile.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/environment.h"
#include "java_store.h"

// Turns one Java source text into class files by running an external javac and reading back what
// it leaves in a temporary folder. compileJavaSource takes the cached compiler path, writes the
// source, has runChild run the compiler to its end or the time limit, turns the log into messages
// with readDiagnostics, and loads the class files only after exit status 0. The folder is removed
// when the call returns, so everything the caller needs must be in the result by then. The cached
// path is the only state kept between calls.
extern char** environ;

namespace db::detail {

namespace fs = std::filesystem;

namespace {

// Relative paths are refused, so the result does not depend on the current directory. A failed
// file query counts as not executable.
bool executable(const fs::path& p) {
  std::error_code ec;
  return p.is_absolute() && fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

std::string findJavac() {
  // A set HALVEC_JAVAC decides alone: if it does not name an executable file, the answer is "none"
  // and neither JAVA_HOME nor PATH is tried. That differs from JAVA_HOME, which falls through to
  // PATH when it has no usable javac.
  if (auto forced = core::getEnv("HALVEC_JAVAC")) return executable(*forced) ? *forced : std::string();
  std::error_code ec;
  if (auto home = core::getEnv("JAVA_HOME"); home && !home->empty()) {
    const fs::path p = fs::path(*home) / "bin" / "javac";
    if (executable(p)) return fs::canonical(p, ec).string();
  }
  const std::string path = core::getEnv("PATH").value_or("/usr/bin:/bin");
  std::istringstream dirs(path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path p = fs::path(dir) / "javac";
    // Empty and relative PATH entries, which would mean the current directory, are skipped.
    if (!dir.empty() && dir[0] == '/' && executable(p)) {
      const fs::path real = fs::canonical(p, ec);
      if (!ec && executable(real)) return real.string();
    }
  }
  return {};
}

std::mutex javacLock;
// No value means not searched yet; an empty string means searched and nothing found, so a missing
// compiler is not looked for again. Guarded by javacLock.
std::optional<std::string> javacFound;

// A file name part: a Java identifier (letters, digits, '_' and '$', not
// starting with a digit; characters beyond ASCII taken as letters).
bool javaIdentifier(std::string_view s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  // The unsigned type matters: std::isalnum must not be given a negative value. Path separators,
  // dots, spaces and '-' all fail here.
  for (unsigned char ch : s)
    if (!(ch >= 0x80 || std::isalnum(ch) || ch == '_' || ch == '$')) return false;
  return true;
}

// A private folder, removed with all it holds when this goes.
class TempDir {
 public:
  TempDir() {
    std::error_code ec;
    std::string tmpl = (fs::temp_directory_path(ec) / "hvjavacXXXXXX").string();
    // mkdtemp replaces the X's in place, so path_ takes the finished name. On failure path_ stays
    // empty, which the caller must check and the destructor skips.
    if (!ec && ::mkdtemp(tmpl.data())) path_ = tmpl;  // mkdtemp makes it 0700
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  // A copy would remove the same folder a second time, while the other object may still be using
  // it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Runs argv with standard output and error into `log`; the exit status, or
// -1 when it could not start or ran past the limit (then it is killed).
int runChild(const std::vector<std::string>& argv, const fs::path& log, std::chrono::seconds limit,
             std::string& error) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // Must come after descriptor 1 has been opened on the log, or standard error would go to the
  // parent's output.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  // These pointers reach into argv's strings, so argv must stay unchanged until the spawn returns.
  // The list must end with a null pointer.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (rc != 0) {
    error = "cannot start " + argv[0] + ": " + std::strerror(rc);
    return -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    // WNOHANG returns 0 while the child runs; the loop then checks the deadline and sleeps 20 ms,
    // so the limit can be overrun by about that much.
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0 && errno != EINTR) {
      error = "lost the compiler process";
      return -1;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      // The killed child must still be waited for, or it would stay behind as a zombie; an
      // interrupted wait is repeated.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      error = "the Java compiler ran past its time limit of " + std::to_string(limit.count()) + " s";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// javac's diagnostics: "FILE:LINE: error: TEXT" (or warning), then the
// source line and a line with '^' under the column.
std::vector<UnitMessage> readDiagnostics(const std::string& log, const std::string& file) {
  std::vector<UnitMessage> out;
  std::istringstream in(log);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  const std::string head = file + ":";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (!l.starts_with(head)) continue;
    const std::size_t colon = l.find(':', head.size());
    if (colon == std::string::npos) continue;
    const std::string lineText = l.substr(head.size(), colon - head.size());
    if (lineText.empty() || lineText.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string rest = l.substr(colon + 1);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    UnitMessage m;
    m.line = std::atoi(lineText.c_str());
    if (rest.starts_with("error: ")) {
      m.text = rest.substr(7);
    } else if (rest.starts_with("warning: ")) {
      m.text = rest.substr(9);
      m.error = false;
    } else {
      continue;
    }
    // The caret line follows the quoted source line.
    for (std::size_t k = i + 1; k < lines.size() && k <= i + 3 && !lines[k].starts_with(head); ++k)
      if (const auto caret = lines[k].find('^'); caret != std::string::npos &&
          lines[k].find_first_not_of(" \t^") == std::string::npos) {
        // Columns count from 1: a caret after four blanks gives position 5. Requiring a line of
        // only blanks and carets keeps a source line that uses the ^ operator from being taken for
        // it.
        m.position = static_cast<int>(caret) + 1;
        break;
      }
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace

// Warnings alone do not count, so a result can hold messages and classes together.
bool JavacResult::hasErrors() const {
  for (const auto& m : messages)
    if (m.error) return true;
  return false;
}

const std::string& javacPath() {
  std::lock_guard lock(javacLock);
  if (!javacFound) javacFound = findJavac();
  return *javacFound;
}

// Passing no value clears the cache, so the next javacPath call searches again.
void useJavacPath(std::optional<std::string> path) {
  std::lock_guard lock(javacLock);
  javacFound = std::move(path);
}

JavacResult compileJavaSource(std::string_view name, std::string_view source, std::chrono::seconds limit) {
  JavacResult result;
  const std::string javac = javacPath();
  if (javac.empty()) return result;
  result.available = true;
  auto refuse = [&](std::string text) {
    result.messages.push_back({0, 0, err::kJavaUnavailable, true, std::move(text)});
    return result;
  };
  // Example: "a/b/Foo" and "a.b.Foo" both give "Foo", hence the file Foo.java.
  const std::size_t cut = name.find_last_of("/.");
  const std::string_view base = cut == std::string_view::npos ? name : name.substr(cut + 1);
  // The name becomes a file name: only an identifier may.
  if (!javaIdentifier(base)) return refuse("\"" + std::string(name) + "\" does not end in a Java class name");
  TempDir dir;
  if (dir.path().empty()) return refuse("no private folder for the Java compiler");
  const std::string file = std::string(base) + ".java";
  const fs::path src = dir.path() / file, classes = dir.path() / "classes", log = dir.path() / "javac.log";
  std::error_code ec;
  fs::create_directory(classes, ec);
  {
    // The inner block closes the stream, so the text is flushed to the file before the compiler
    // starts.
    std::ofstream out(src, std::ios::binary);
    out.write(source.data(), static_cast<std::streamsize>(source.size()));
    if (!out) return refuse("cannot write the source for the Java compiler");
  }
  // No annotation processors and no class path but the output: the compiler
  // reads nothing the source does not name from the JDK.
  const std::vector<std::string> argv = {javac, "-J-Duser.language=en", "-J-Xmx256m", "-encoding", "UTF-8",
                                         "-proc:none", "-implicit:none", "-classpath", classes.string(),
                                         "-sourcepath", dir.path().string() + "/none", "-d", classes.string(),
                                         src.string()};
  std::string error;
  const int exit = runChild(argv, log, limit, error);
  std::ifstream logIn(log, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(logIn)), std::istreambuf_iterator<char>());
  // Read before the exit status is judged, so diagnostics written before a timeout are kept and
  // the refusal is added after them.
  result.messages = readDiagnostics(text, src.string());
  if (exit < 0) return refuse(error);
  if (exit != 0) {
    // Covers a failure that printed nothing in the expected form, such as a rejected option: the
    // start of the raw log becomes the message, so a failed run never looks like a success.
    if (!result.hasErrors()) result.messages.push_back({0, 0, 0, true, "the Java compiler failed: " + text.substr(0, 2000)});
    return result;
  }
  // The walk is recursive because javac puts classes of a package in subfolders. One source can
  // give several files, as each nested class has its own.
  for (fs::recursive_directory_iterator it(classes, fs::directory_options::none, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->path().extension() != ".class") continue;
    std::ifstream in(it->path(), std::ios::binary);
    result.classes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return result;
}

}  // namespace db::detail
