// The terminal host: starts a language session and runs the interpreter.
#include <cstdio>

#include "qz.h"

int main() {
  std::printf("%s\n", qzvbanner());
  std::printf("The interpreter is not built yet.\n");
  return 0;
}
