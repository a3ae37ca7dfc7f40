// DDL as the database publishes it: after a statement that creates, alters
// or drops an object has committed, every listener on the connection that
// ran it hears the object (kind, owner, name) and the operation. So a cache
// of the schema kept above the database follows DDL sent by any road (a
// statement, a block, a stored unit, a tool) without reading the text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace db {

class Session;

enum class DdlOperation { Create, Alter, Drop };

struct DdlEvent {
  DdlOperation operation = DdlOperation::Create;
  // The object type as the dictionary names it: "TABLE", "VIEW", "INDEX",
  // "PACKAGE BODY", "TRIGGER", "JAVA SOURCE", "USER", "PRIVILEGE", ...
  // Empty: the statement is not DDL.
  std::string kind;
  // Owner and name as stored. A user has no owner; a privilege names the
  // object granted on (or the system privilege, without owner).
  std::string owner;
  std::string name;
  bool operator==(const DdlEvent&) const = default;
};

using DdlListener = std::function<void(const DdlEvent&)>;

// The listeners of one connection.
class DdlPublisher {
 public:
  std::uint64_t add(DdlListener listener);
  void remove(std::uint64_t id);
  // Calls each listener present when it starts; a listener may subscribe
  // or unsubscribe while it runs.
  void publish(const DdlEvent& event) const;

 private:
  struct Entry {
    std::uint64_t id;
    std::shared_ptr<DdlListener> listener;
  };
  std::vector<Entry> entries_;
  std::uint64_t next_ = 1;
};

// A listener's place on a connection, removed when this goes. The
// connection may end first; then there is nothing left to remove.
class DdlSubscription {
 public:
  DdlSubscription() = default;
  DdlSubscription(std::weak_ptr<DdlPublisher> publisher, std::uint64_t id)
      : publisher_(std::move(publisher)), id_(id) {}
  ~DdlSubscription() { reset(); }
  DdlSubscription(DdlSubscription&& o) noexcept : publisher_(std::move(o.publisher_)), id_(o.id_) { o.id_ = 0; }
  DdlSubscription& operator=(DdlSubscription&& o) noexcept {
    if (this != &o) {
      reset();
      publisher_ = std::move(o.publisher_);
      id_ = o.id_;
      o.id_ = 0;
    }
    return *this;
  }
  DdlSubscription(const DdlSubscription&) = delete;
  DdlSubscription& operator=(const DdlSubscription&) = delete;
  void reset();
  bool active() const { return id_ != 0 && !publisher_.expired(); }

 private:
  std::weak_ptr<DdlPublisher> publisher_;
  std::uint64_t id_ = 0;
};

// Hears every DDL statement the session commits, by any road, until the
// subscription or the session goes.
DdlSubscription subscribeDdl(Session& session, DdlListener listener);

}  // namespace db
