// The Java VM of this process, reached through the JNI invocation interface of the installed JDK's libjvm.
#include "java/vm.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "os/library.h"

namespace java {

namespace {

using CreateVm = jint (*)(JavaVM**, void**, void*);
using CreatedVms = jint (*)(JavaVM**, jsize, jsize*);

struct Process {
  std::mutex mutex;
  std::string libjvm;                // the setting; empty: not set
  std::unique_ptr<os::Library> lib;  // kept for the life of the process
  JavaVM* vm = nullptr;
};

Process& process() {
  static Process* p = new Process;  // never destroyed: the VM outlives every session
  return *p;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace

void setLibjvm(std::string_view path) {
  std::lock_guard lock(process().mutex);
  process().libjvm = path;
}

std::string jdkHome() {
  std::string home = env("JAVA_HOME");
  return home.empty() ? std::string(QZ_JDK_HOME) : home;
}

namespace {

// The path for a setting already read (under the lock or not).
std::string libjvmFor(std::string set) {
  if (set.empty()) set = env("HALVEC_LIBJVM");
  if (!set.empty()) return set;
  return jdkHome() + "/lib/server/libjvm.so";
}

}  // namespace

std::string libjvmPath() {
  std::lock_guard lock(process().mutex);
  return libjvmFor(process().libjvm);
}

std::string jarPath() {
  std::string jar = env("HALVEC_JAVA_JAR");
  return jar.empty() ? std::string(QZ_JAVA_JAR) : jar;
}

JavaVM* vm(std::string& error) {
  Process& p = process();
  std::lock_guard lock(p.mutex);
  if (p.vm) return p.vm;
  const std::string path = libjvmFor(p.libjvm);
  if (!p.lib) {
    // os::Library refuses a relative path, so no search path picks the file.
    p.lib = os::Library::open(path, error);
    if (!p.lib) {
      error = "cannot load the Java VM library " + path + ": " + error;
      return nullptr;
    }
  }
  auto created = reinterpret_cast<CreatedVms>(p.lib->symbol("JNI_GetCreatedJavaVMs"));
  auto create = reinterpret_cast<CreateVm>(p.lib->symbol("JNI_CreateJavaVM"));
  if (!created || !create) {
    error = path + " offers no JNI invocation interface";
    return nullptr;
  }
  JavaVM* existing = nullptr;
  jsize count = 0;
  if (created(&existing, 1, &count) == JNI_OK && count > 0) return p.vm = existing;

  std::string classPath = env("CLASSPATH");
  classPath += (classPath.empty() ? "" : ":") + jarPath();
  std::string cp = "-Djava.class.path=" + classPath;
  // -Xrs: the VM leaves the process's signal handling (SIGINT, SIGTERM,
  // SIGQUIT) to the host.
  // The X11 embedded frame, which puts a debugger frame inside a window of
  // ours, lives in a package the desktop module does not export.
  std::vector<JavaVMOption> options{{cp.data(), nullptr},
                                    {const_cast<char*>("-Xrs"), nullptr},
                                    {const_cast<char*>("--add-exports=java.desktop/sun.awt.X11=ALL-UNNAMED"), nullptr}};
  JavaVMInitArgs args{};
  args.version = JNI_VERSION_10;
  args.nOptions = static_cast<jint>(options.size());
  args.options = options.data();
  args.ignoreUnrecognized = JNI_FALSE;
  JavaVM* made = nullptr;
  JNIEnv* envp = nullptr;
  const jint rc = create(&made, reinterpret_cast<void**>(&envp), &args);
  if (rc != JNI_OK || !made) {
    error = "the Java VM did not start (JNI code " + std::to_string(rc) + ")";
    return nullptr;
  }
  return p.vm = made;
}

JNIEnv* attach(std::string& error) {
  // The VM is never destroyed and no thread is detached, so a thread's
  // environment stays valid once found: every Java call asks for it, and
  // the process lock must not be taken each time.
  thread_local JNIEnv* known = nullptr;
  if (known) return known;
  JavaVM* v = vm(error);
  if (!v) return nullptr;
  JNIEnv* e = nullptr;
  if (v->GetEnv(reinterpret_cast<void**>(&e), JNI_VERSION_10) != JNI_OK &&
      (v->AttachCurrentThread(reinterpret_cast<void**>(&e), nullptr) != JNI_OK || !e)) {
    error = "this thread could not attach to the Java VM";
    return nullptr;
  }
  return known = e;
}

}  // namespace java
