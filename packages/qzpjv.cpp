// The Java state of a session: which Java VM serves it.
#include "packages/qzpjv.h"

#include <algorithm>

#include "packages/qzpjvlink.h"

namespace qz {

namespace {

// The texts of the bridge's errors; %d is the argument's position.
std::string messageOf(int code, int position) {
  const std::string at = "argument " + std::to_string(position);
  switch (code) {
    case 2: return at + " is null or names no live Java reference";
    case 3: return "the array length must be positive";
    case 4: return at + " does not fit the Java type";
    case 5: return at + " is not a whole number";
    case 6: return at + " is not an instance of the required class";
    case 7: return "a required class, method, field, name, signature or argument list is null";
    case 8: return "the argument list is invalid: its size is not positive, no list has that id, or it is full";
    case 9: return "the Java controller's reply does not fit the request";
    case 10: return "this operation is not available over the Java controller";
    default: return "Java bridge error " + std::to_string(code);
  }
}

}  // namespace

void qzpjvthrow(int code, int position) { throw qzpjvfail{code, messageOf(code, position)}; }
void qzpjvthrowtext(int code, std::string message) { throw qzpjvfail{code, std::move(message)}; }

qzpjv::qzpjv() { field = &owner; }
qzpjv::~qzpjv() = default;

qzpjvarglist& qzpjv::arglistcreate(std::uint16_t capacity) {
  qzpjvarglist& l = arglists.emplace_front();
  l.id = nextArgList++;  // wraps from 65535 to 0
  l.capacity = capacity;
  l.values.reserve(capacity);
  return l;
}

qzpjvarglist* qzpjv::arglistfind(std::uint16_t id) {
  for (qzpjvarglist& l : arglists) {
    if (l.id == id) return &l;  // newest first: the newer of two equal ids
  }
  return nullptr;
}

void qzpjv::arglistdestroy(std::uint16_t id) {
  for (auto it = arglists.begin(); it != arglists.end(); ++it) {
    if (it->id == id) {
      arglists.erase(it);
      return;
    }
  }
}

void qzpjv::setError(std::string_view message) {
  // The message buffer holds 255 bytes of text; a cut never splits a UTF-8
  // character.
  std::size_t n = std::min<std::size_t>(message.size(), 255);
  while (n < message.size() && n > 0 && (static_cast<unsigned char>(message[n]) & 0xC0) == 0x80) --n;
  lastError.assign(message.substr(0, n));
}

std::unique_ptr<qzpjv> qzpjvcreate(common::Env&, const char* pipeName) {
  auto jv = std::make_unique<qzpjv>();
  if (pipeName) jv->pipeName = pipeName;
  return jv;
}

common::MsgCode qzpjvdestroy(common::Env&, std::unique_ptr<qzpjv>) { return 0; }

}  // namespace qz
