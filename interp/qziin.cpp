#include "interp/qziin.h"

#include "common/env.h"

namespace qz {

qziin::~qziin() {
  if (log) std::fclose(log);
}

common::MsgCode qziin::message(common::Env& env, std::string_view text) {
  return qziinmessage(env, *this, text);
}

common::MsgCode qziinmessage(common::Env& env, qziin& in, std::string_view text) {
  if (in.flags & kQziinQuiet) return 0;
  if (common::MsgCode rc = qzpcxmessage(env, in.session(), text)) return rc;
  return qziinlog(env, in, text);
}

common::MsgCode qziinlog(common::Env&, qziin& in, std::string_view text) {
  if (!(in.flags & kQziinLogging) || !in.log) return 0;
  std::fwrite(text.data(), 1, text.size(), in.log);
  std::fflush(in.log);
  return 0;
}

}  // namespace qz
