// A secret text (a password) in guarded memory that is wiped when it goes
// away. It cannot be copied, printed or converted to std::string, so it never
// ends up in a log or error text by accident.
#pragma once

#include <cstddef>
#include <string_view>

namespace db {

class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string_view text);
  ~Secret();
  Secret(Secret&& other) noexcept;
  Secret& operator=(Secret&& other) noexcept;
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;

  const char* data() const { return data_; }  // NUL-terminated
  std::string_view view() const { return {data_ ? data_ : "", size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void wipe();  // wipes and releases now

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

// Wipes caller-owned bytes (argv, line buffers) that held a secret.
void wipeBytes(char* bytes, std::size_t size);

// Wipes the stack below the caller's frame. Copying, parsing and hashing a
// password leave its bytes in dead frames (a hash's message blocks), where a
// program that does little after its logon would keep them for its whole run:
// callers wipe once the password is no longer needed.
void wipeStackBelow();

// Runs a program's body (its main) on a stack wiped below main first. Start-up
// code saves images of the vector registers in frames below main, and those
// registers held the program's own arguments, a password among them; a main
// with a large frame would keep such an image, out of any later wipe's reach,
// for the whole run.
int runOnWipedStack(int argc, char** argv, int (*body)(int, char**));

// A program argument that holds a secret (a connect string with its
// password), moved into guarded memory: the argument itself is wiped, so
// neither ps nor /proc/PID/cmdline shows it while the program runs. Every
// program that takes a connect string on its command line reads it here.
Secret takeArgument(char* argument);

}  // namespace db
