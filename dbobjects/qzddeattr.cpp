// Compile messages of a named object.
#include "dbobjects/qzddeattr.h"

#include "dbobjects/qzddecall.h"
#include "dbobjects/qzddeicd.h"
#include "dbobjects/qzdderun.h"
#include "foundation/qzpcx.h"

namespace qz {

namespace {

// Adapts a caller's vector to the target interface that the message row of QNT_QZ appends to.
class Messages : public qzddemsgtarget {
 public:
  explicit Messages(std::vector<qzpmsg>& list) : list_(list) {}
  int append(std::int32_t line, std::int32_t column, std::string_view text) override {
    // Copies the text, so the list does not depend on the row's argument storage.
    list_.push_back({line, column, std::string(text)});
    return 0;
  }

 private:
  std::vector<qzpmsg>& list_;
};

}  // namespace

common::MsgCode qzddegoerrors(common::Env& env, qzpcx& cx, std::string_view owner, std::string_view name,
                              std::string_view typeWord, std::vector<qzpmsg>& messages) {
  // Declared before the call, so the id that names it is dropped before the target itself goes.
  Messages target(messages);
  qzddecall call(*cx.packages);
  call.name(owner);
  call.name(name);
  call.name(typeWord);
  call.object<qzddemsgtarget>(builtin::HandleKind::MessageList, &target);
  return qzdderunentry(env, cx, "GET_OBJ_ERRORS", call);
}

}  // namespace qz
