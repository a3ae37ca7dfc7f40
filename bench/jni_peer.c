/* The plain-C side of bench_java's JNI bar: starts a Java VM through the JNI
 * invocation interface (libjvm opened from its path, as the bridge does, with
 * the bridge's options), finds halvec/jvm/Probe and the id of its static
 * `zero()I` once, and calls it by id n times in a C loop.
 *   jni_peer LIBJVM CLASSPATH N
 * Prints the best of three timed loops, in seconds, after warm-up loops that
 * let the VM compile the callee. */
#include <dlfcn.h>
#include <jni.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef jint (*CreateVm)(JavaVM**, void**, void*);

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* Calls the method n times; the results summed so no call can be dropped.
   Each call is checked for a Java exception before the next JNI call, as
   JNI requires of a caller and as the Halvec side does for every call. */
static double loop(JNIEnv* env, jclass cls, jmethodID zero, long n, long* sum) {
  const double t0 = now();
  for (long i = 0; i < n; ++i) {
    *sum += (*env)->CallStaticIntMethod(env, cls, zero);
    if ((*env)->ExceptionCheck(env)) break;
  }
  return now() - t0;
}

static const char kUsage[] =
    "usage: jni_peer LIBJVM CLASSPATH N\n"
    "\n"
    "N static calls through JNI from a plain C loop: the peer of bench_java.\n";

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
      fputs(kUsage, stdout);
      return 0;
    }
  for (int i = 1; i < argc && strcmp(argv[i], "--") != 0; ++i)
    if (argv[i][0] == '-' && argv[i][1] != '\0') {
      fprintf(stderr, "jni_peer: unknown option %s\n%s", argv[i], kUsage);
      return 2;
    }
  if (argc != 4) {
    fputs(kUsage, stderr);
    return 2;
  }
  const long n = atol(argv[3]);
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "jni_peer: %s\n", dlerror());
    return 1;
  }
  CreateVm create = (CreateVm)dlsym(lib, "JNI_CreateJavaVM");
  if (!create) {
    fprintf(stderr, "jni_peer: no JNI_CreateJavaVM in %s\n", argv[1]);
    return 1;
  }
  char* cp = malloc(strlen(argv[2]) + 32);
  sprintf(cp, "-Djava.class.path=%s", argv[2]);
  JavaVMOption options[2] = {{cp, NULL}, {(char*)"-Xrs", NULL}};
  JavaVMInitArgs args;
  memset(&args, 0, sizeof args);
  args.version = JNI_VERSION_10;
  args.nOptions = 2;
  args.options = options;
  JavaVM* vm = NULL;
  JNIEnv* env = NULL;
  if (create(&vm, (void**)&env, &args) != JNI_OK) {
    fprintf(stderr, "jni_peer: the Java VM did not start\n");
    return 1;
  }
  jclass cls = (*env)->FindClass(env, "halvec/jvm/Probe");
  jmethodID zero = cls ? (*env)->GetStaticMethodID(env, cls, "zero", "()I") : NULL;
  if (!zero) {
    fprintf(stderr, "jni_peer: no halvec/jvm/Probe.zero()I on %s\n", argv[2]);
    return 1;
  }
  long sum = 0;
  loop(env, cls, zero, n, &sum);
  double best = 1e9;
  for (int round = 0; round < 3; ++round) {
    const double t = loop(env, cls, zero, n, &sum);
    if (t < best) best = t;
  }
  if (sum != 0 || (*env)->ExceptionCheck(env)) {
    fprintf(stderr, "jni_peer: the calls did not return 0\n");
    return 1;
  }
  printf("%.9f\n", best);
  return 0;
}
