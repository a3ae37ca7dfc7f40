// The Java controller process, reached through a stream Unix-domain socket in a private directory.
#include "packages/sqzjm.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>
#include <vector>

#include "java/vm.h"
#include "os/local_socket.h"
#include "os/spawn.h"
#include "packages/qzpjm.h"
#include "packages/qzpjvsig.h"

namespace qz {

namespace {

// How long a controller we started has to begin serving.
constexpr auto kStartLimit = std::chrono::seconds(21);

// Links hand out 64-bit references, but a request carries 32 bits. An in-process id keeps a
// generation in its high half, so 0x100000001 would be cut to 1 and name some other object; it is
// refused with error 2 instead. Zero, the null reference, passes.
std::uint32_t wire(qzpjvref r) {
  if (r > 0xFFFFFFFFu) qzpjvthrow(2, 1);  // never one of the controller's references
  return static_cast<std::uint32_t>(r);
}

// The java launcher the controller runs on: HALVEC_JAVA_LAUNCHER, else the
// JDK's; always an absolute path.
std::string launcher() {
  // A variable that is set but empty counts as unset.
  const char* set = std::getenv("HALVEC_JAVA_LAUNCHER");
  return set && *set ? std::string(set) : java::jdkHome() + "/bin/java";
}

// Each operation builds one request in out_, sends it and waits for its one reply in in_, so
// requests on a link never overlap. Members are reached by name; the calls that take a method or
// field id throw error 10 before anything is sent, which leaves the connection usable.
class ControllerLink final : public qzpjvlink {
 public:
  // Takes over the socket. The child is -1 when the controller was already running, and then the
  // destructor waits for no process.
  ControllerLink(qzpjv& jv, std::string name, os::LocalSocket socket, pid_t child)
      : jv_(jv), name_(std::move(name)), socket_(std::move(socket)), child_(child) {}
  ~ControllerLink() override {
    // The close has to come before the wait, since the child keeps running as long as the
    // connection is open.
    socket_.close();  // a controller we started ends with its connection
    if (child_ > 0) os::reapChild(child_, 2000);
  }

  bool inProcess() const override { return false; }
  void enter() override {
    if (!socket_.open()) qzpjvthrowtext(12, "Java controller " + name_ + ": the connection was lost");
  }
  void leave() override {}

  // The connect request: our process id, no reply.
  bool hello() {
    // Built without begin(), so the new-frame flag stays due for the first real request.
    out_.init(kJmConnect, 0);
    out_.u32(static_cast<std::uint32_t>(getpid()));
    return socket_.sendAll(out_.finish());
  }

  qzpjvref findClass(std::string_view name) override {
    begin(kJmFindClass, false);
    out_.text(name);
    return exchange(kJId).ref;
  }
  qzpjvref fieldId(bool isStatic, qzpjvref cls, std::string_view name, std::string_view sig) override {
    begin(kJmFieldId, isStatic);
    out_.u32(wire(cls));
    out_.text(name);
    out_.text(sig);
    return exchange(kJId).ref;
  }
  qzpjvref methodId(bool, qzpjvref, std::string_view, std::string_view) override { qzpjvthrow(10); }
  bool isInstanceOf(qzpjvref, qzpjvref) override { qzpjvthrow(10); }

  qzpjvvalue callByName(std::uint8_t type, bool isStatic, qzpjvref obj, std::string_view cls, std::string_view name,
                        std::string_view sig, const qzpjvarglist* args) override {
    // Checked before the request is begun: a mismatch throws with nothing sent, and the stream
    // stays in step.
    const std::optional<qzpjvmethodsig> parsed = readable(sig, args);
    begin(kJmCall, isStatic);
    out_.text(cls);
    out_.text(name);
    out_.text(sig);
    out_.u32(wire(obj));
    writeArgs(args, parsed);
    // A void call drops the result the method returns: the reply holds it.
    return exchange(type == kJVoid && parsed ? parsed->result.kind : type);
  }
  qzpjvvalue callById(std::uint8_t, bool, qzpjvref, qzpjvref, qzpjvref, const qzpjvarglist*) override {
    qzpjvthrow(10);
  }
  // A constructor travels in the layout of a call: class, the name <init>, signature, object,
  // arguments. With no object yet, it is marked static and zero fills the object's place.
  qzpjvref newObjectByName(std::string_view cls, std::string_view sig, const qzpjvarglist* args) override {
    const std::optional<qzpjvmethodsig> parsed = readable(sig, args);
    begin(kJmNewObject, true);
    out_.text(cls);
    out_.text("<init>");
    out_.text(sig);
    out_.u32(0);
    writeArgs(args, parsed);
    return exchange(kJObject).ref;
  }
  qzpjvref newObjectById(qzpjvref, qzpjvref, const qzpjvarglist*) override { qzpjvthrow(10); }

  qzpjvvalue getFieldByName(std::uint8_t type, bool isStatic, qzpjvref obj, std::string_view cls,
                            std::string_view name, std::string_view sig) override {
    // Here the type and the object go ahead of the names, while a call sends its object after
    // them; the order is part of the frame format.
    begin(kJmGetField, isStatic);
    out_.u32(type);
    out_.u32(wire(obj));
    out_.text(cls);
    out_.text(name);
    out_.text(sig);
    return exchange(type);
  }
  qzpjvvalue getFieldById(std::uint8_t, bool, qzpjvref, qzpjvref, qzpjvref) override { qzpjvthrow(10); }
  void setFieldByName(bool isStatic, qzpjvref obj, std::string_view cls, std::string_view name, std::string_view sig,
                      const qzpjvvalue& value) override {
    begin(kJmSetField, isStatic);
    out_.u32(value.type);
    out_.u32(wire(obj));
    out_.text(cls);
    out_.text(name);
    out_.text(sig);
    out_.value(value, true);
    // The reply is read even though there is no result, or the next request would take it for its
    // own.
    exchange(kJVoid);
  }
  void setFieldById(bool, qzpjvref, qzpjvref, qzpjvref, const qzpjvvalue&) override { qzpjvthrow(10); }

  qzpjvref newGlobalRef(qzpjvref obj) override {
    begin(kJmNewGlobalRef, false);
    out_.u32(wire(obj));
    return exchange(kJObject).ref;
  }
  void deleteGlobalRef(qzpjvref obj) override {
    begin(kJmDeleteGlobalRef, false);
    out_.u32(wire(obj));
    exchange(kJVoid);
  }
  std::int32_t arrayLength(qzpjvref arr) override {
    begin(kJmArrayLength, false);
    out_.u32(wire(arr));
    return exchange(kJInt).i;
  }
  qzpjvref newArray(std::uint8_t type, std::int32_t length, std::string_view cls) override {
    begin(kJmNewArray, false);
    out_.u32(type);
    // A negative length is not refused on this side: -1 goes out as 0xFFFFFFFF.
    out_.u32(static_cast<std::uint32_t>(length));
    // The class name is present for object arrays only, so the type sent before it decides the
    // frame's length.
    if (type == kJObject) out_.text(cls);
    return exchange(kJObject).ref;
  }
  qzpjvvalue getElement(std::uint8_t type, qzpjvref arr, std::int32_t index) override {
    begin(kJmGetElement, false);
    out_.u32(type);
    out_.u32(wire(arr));
    out_.u32(static_cast<std::uint32_t>(index));
    return exchange(type);
  }
  void setElement(qzpjvref arr, std::int32_t index, const qzpjvvalue& value) override {
    begin(kJmSetElement, false);
    out_.u32(value.type);
    out_.u32(wire(arr));
    out_.u32(static_cast<std::uint32_t>(index));
    out_.value(value, true);
    exchange(kJVoid);
  }
  void clearException() override {}

 private:
  // The controller reads each argument by its parameter's type: a String
  // parameter takes a text and any other class a reference, so a text for
  // another class or an object for a String would be read as the other.
  // The rest of the list was checked by the caller.
  std::optional<qzpjvmethodsig> readable(std::string_view sig, const qzpjvarglist* args) const {
    // A signature that cannot be parsed gives an empty result, and the arguments then go out
    // unchecked.
    std::optional<qzpjvmethodsig> parsed = qzpjvparsemethod(sig);
    if (!parsed || !args) return parsed;
    for (std::size_t k = 0; k < args->values.size() && k < parsed->params.size(); ++k) {
      const std::uint8_t have = args->values[k].type, want = parsed->params[k].kind;
      // Passes when both sides are String or neither is, and for primitives, which are not this
      // check's concern. A text for a java.lang.Object parameter is therefore refused, although
      // Java itself would accept it.
      if ((have == kJString) == (want == kJString) || (have != kJString && have != kJObject)) continue;
      // Positions are the caller's: with an offset of 2, the first list value is reported as
      // argument 3.
      qzpjvthrowtext(4, "argument " + std::to_string(k + 1 + jv_.positionOffset) + " is " +
                            (have == kJString ? "a String" : "an object") + " where the signature takes " +
                            qzpjvtypename(parsed->params[k].descriptor) +
                            ": over the Java controller only a text is passed for a String, and only for a String");
    }
    return parsed;
  }
  void writeArgs(const qzpjvarglist* args, const std::optional<qzpjvmethodsig>& parsed) {
    if (parsed) {
      out_.arglist(args, parsed->params);
    } else {
      out_.arglist(args);
    }
  }

  void begin(std::uint32_t type, bool isStatic) {
    // The controller opens a new local frame with the first request.
    const std::uint8_t header = (frameDue_ ? kJmNewFrame : 0) | (isStatic ? kJmStatic : 0);
    // Nothing sets this again, so one link asks for a new frame once.
    frameDue_ = false;
    out_.init(type, header);
  }

  // Sends the request and reads one reply; a failed or oversized exchange
  // ends the connection (the next call connects again).
  qzpjvvalue exchange(std::uint8_t type) {
    std::uint8_t len[4];
    if (!socket_.sendAll(out_.finish()) || !socket_.receiveAll(len)) lost("the connection failed");
    // The length is little-endian: bytes 05 01 00 00 give 5 + 256 = 261. Each byte is widened
    // before its shift, as a high byte of 0x80 or more would overflow an int.
    const std::uint32_t l = static_cast<std::uint32_t>(len[0]) | (static_cast<std::uint32_t>(len[1]) << 8) |
                            (static_cast<std::uint32_t>(len[2]) << 16) | (static_cast<std::uint32_t>(len[3]) << 24);
    // Tested before the resize, since four bytes can announce nearly 4 GiB.
    if (l > kJmMaxFrame) lost("a reply of " + std::to_string(l) + " bytes exceeds the 16 MiB limit");
    in_.resize(l);
    if (!socket_.receiveAll(in_)) lost("the connection failed");
    // The whole frame has been taken off the socket by now, so an error raised while decoding it
    // leaves the stream at the start of the next reply.
    return qzpjmresult(jv_, qzpjmgetreply(in_), type);
  }

  [[noreturn]] void lost(const std::string& why) {
    // After a broken exchange the position in the stream is unknown. Closing makes enter() refuse
    // later calls on this link rather than misread a reply.
    socket_.close();
    qzpjvthrowtext(12, "Java controller " + name_ + ": " + why);
  }

  qzpjv& jv_;
  std::string name_;
  os::LocalSocket socket_;
  pid_t child_;
  qzpjmwriter out_;
  std::vector<std::uint8_t> in_;
  bool frameDue_ = true;
};

}  // namespace

std::unique_ptr<qzpjvlink> sqzjmconnect(qzpjv& jv, std::string_view name, std::string& error) {
  // The name becomes a file name and part of a launch argument, so it is checked before either is
  // built.
  if (!os::validSocketName(name)) {
    error = "a controller name is 1 to 64 of A-Z a-z 0-9 . _ - and does not start with '.'";
    return nullptr;
  }
  const std::string dir = os::privateSocketDir(error);
  if (dir.empty()) return nullptr;
  const std::string path = dir + "/" + std::string(name);
  os::LocalSocket socket;
  int err = 0;
  pid_t child = -1;
  if (!socket.connect(path, error, err)) {
    // ENOENT means no socket file, ECONNREFUSED a file nobody listens on; both mean no controller
    // is running. Any other failure is returned as it stands, because starting a second process
    // would not cure it.
    if (err != ENOENT && err != ECONNREFUSED) return nullptr;
    // Not running: start it, then wait for its socket.
    const std::string program = launcher();
    child = os::spawnProgram(program,
                             {program, "-Xrs", "-cp", java::jarPath(), "halvec.jvm.Controller", "-dir", dir, "-start",
                              "jvmcontroller=" + std::string(name), "-once"},
                             error);
    if (child < 0) return nullptr;
    const auto until = std::chrono::steady_clock::now() + kStartLimit;
    while (!socket.connect(path, error, err)) {
      // Looked at on each round, so a launch that fails at once is reported without waiting out
      // kStartLimit.
      if (os::childEnded(child)) {
        error = "the controller ended before it served " + path;
        return nullptr;
      }
      if (std::chrono::steady_clock::now() > until) {
        os::reapChild(child, 0);
        error = "the controller did not serve " + path + " in time";
        return nullptr;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // Only our own user's controller, and the very process we started.
  uid_t uid = 0;
  pid_t pid = 0;
  // With no child, any process of our user will do. With one, the process ids must match: if two
  // sessions start the same name together, one may reach the other's controller and is turned
  // away.
  const bool trusted = socket.peer(uid, pid) && uid == getuid() && (child < 0 || pid == child);
  // Made before the result is tested, so that each failure return below destroys the link, which
  // closes the socket and reaps a started child.
  auto link = std::make_unique<ControllerLink>(jv, std::string(name), std::move(socket), child);
  if (!trusted) {
    error = "the process serving " + path + " is not the controller this session may use";
    return nullptr;
  }
  // The connect request must be the first on the connection, ahead of any operation.
  if (!link->hello()) {
    error = "the controller at " + path + " closed the connection";
    return nullptr;
  }
  return link;
}

}  // namespace qz
