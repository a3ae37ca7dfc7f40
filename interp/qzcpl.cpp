// The statement command: a line without a dot whose first word is not
// select. Lines are collected until the text is complete; the text is then
// evaluated locally: a unit is created or replaced and compiled, a block is
// compiled and run.
#include <string>

#include "common/env.h"
#include "interp/qzcmd.h"
#include "interp/qziin.h"
#include "interp/qzipr.h"
#include "units/qzpspeval.h"

namespace qz {

int qzcplparse(common::Env& env, qzicd& cmd, qziin&, qziprscan& s, std::unique_ptr<qzipt>& out) {
  const std::string_view text = s.text.substr(s.pos);
  bool complete = false, empty = false;
  qzipriscomplete(text, complete, empty);
  if (!complete) return 2;
  if (empty) return 0;
  out = std::make_unique<qzipt>();
  out->cmd = &cmd;
  qzikp t;
  t.id = kw::Text;
  t.text = std::string(text);
  out->keywords.push_back(std::move(t));
  return 0;
}

int qzcplexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  auto text = qzikpfnd(pt.keywords, kw::Text, false);
  if (!text || !text->text) return 0;
  qzppu* unit = nullptr;
  int suspended = 0;
  return qzpspeval(env, in.session(), *text->text, unit, suspended) == 0 ? 0 : 1;
}

}  // namespace qz
