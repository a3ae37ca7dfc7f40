// The Java VM of this process, reached through the JNI invocation
// interface of the installed JDK's libjvm. A process can make one VM only
// (a destroyed VM cannot be made again), so every session shares it; it is
// never destroyed. A start that fails leaves no VM and the next call tries
// again.
#pragma once

#include <jni.h>

#include <string>
#include <string_view>

namespace java {

// The libjvm to load, as an absolute path: the setting (setLibjvm, else the
// environment variable HALVEC_LIBJVM), else $JAVA_HOME/lib/server/libjvm.so,
// else the JDK 17 package's.
void setLibjvm(std::string_view path);
std::string libjvmPath();
// The JDK home the default libjvm and the java launcher come from.
std::string jdkHome();
// Our jar (controller and test classes): HALVEC_JAVA_JAR, else the build's.
std::string jarPath();

// The VM, started on first use with -Xrs and the class path CLASSPATH plus
// our jar; null with `error` set when it cannot be started.
JavaVM* vm(std::string& error);
// The calling thread's environment, attaching the thread when needed; null
// with `error` set when there is no VM or the thread cannot attach.
JNIEnv* attach(std::string& error);

}  // namespace java
