#include "foundation/qzpst.h"

#include "common/env.h"
#include "foundation/qzpcx.h"

namespace qz {

char qzpstclass(int cls) {
  switch (cls) {
    case 0: return 's';
    case 1: return 'h';
    case 2: return 'c';
    default: return '?';
  }
}

std::string qzpstkey(common::MsgCode code, char classLetter) {
  common::DecodedCode d = common::decode(code);
  std::string key(d.name());
  key += classLetter;
  key += std::to_string(d.number);
  return key;
}

common::MsgCode qzpstfind(common::Env& env, qzpcx& cx, int cls, common::MsgCode code,
                          std::string& text, std::size_t room) {
  std::string key = qzpstkey(code, qzpstclass(cls));
  if (!cx.resfile) {
    // A session without its resource file has no texts at all.
    env.errors().push(common::msgcode("qzprf", 5), {key});
    return env.errors().last();
  }
  return qzprftext(env, *cx.resfile, key, text, room, true);
}

}  // namespace qz
