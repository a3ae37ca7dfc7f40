// The string table: every label, keyword word, help text and confirmation question.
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
  qzprf& rf = *cx.resfile;
  if (!rf.keepOpen) return qzprftext(env, rf, key, text, room, true);
  auto hit = rf.texts.find(key);
  if (hit == rf.texts.end()) {
    std::string whole;
    if (common::MsgCode rc = qzprftext(env, rf, key, whole, kQzprfWhole, true)) return rc;
    hit = rf.texts.emplace(std::move(key), std::move(whole)).first;
  }
  // A text longer than the room takes the reader's path, which cuts it on
  // a character and warns.
  if (room != kQzprfWhole && hit->second.size() > room) return qzprftext(env, rf, hit->first, text, room, true);
  text = hit->second;
  return 0;
}

}  // namespace qz
