// The terminal host: starts a language session and runs the interpreter.
#include <cstdio>
#include <cstring>

#include "qz.h"

int main(int argc, char** argv) {
  qzenv* env = qzenvcreate();
  qzsession* session = qzpbuhalveccxinit(env, nullptr, nullptr);
  if (!session) {
    std::fprintf(stderr, "The session could not be started: %s\n", qzenverror(env));
    qzenvdestroy(env);
    return 1;
  }
  std::printf("%s\n", qzsessionbanner(session));
  bool versionOnly = argc > 1 && std::strcmp(argv[1], "--version") == 0;
  if (!versionOnly) std::printf("The interpreter is not built yet.\n");
  unsigned rc = qzsessiondestroy(session);
  qzenvdestroy(env);
  return rc ? 1 : 0;
}
