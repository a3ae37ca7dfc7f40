// Reads a command line back through the interpreter's parser: the verb and
// each keyword with its arguments, as the command would see them.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/env.h"
#include "interp/qzicd.h"
#include "interp/qziin.h"
#include "interp/qzisn.h"

namespace uitest {

struct ParsedLine {
  std::string verb;  // the command's module (qzcat for ATTACH)
  std::vector<std::pair<int, std::vector<std::string>>> keywords;  // qzikw number, arguments
};

// False when the parser refuses the line or wants more input.
inline bool parseBack(common::Env& env, qz::qziin& in, const std::string& line, ParsedLine& out) {
  std::unique_ptr<qz::qzipt> pt;
  common::ErrorFrame quiet(env.errors());
  const std::uint32_t flags = in.flags;
  in.flags &= ~static_cast<std::uint32_t>(qz::kQziinEcho);
  const int rc = qz::qziinparse(env, in, line, true, pt);
  in.flags = flags;
  in.input.clear();
  if (rc != 0 || !pt || !pt->cmd) return false;
  out = {};
  out.verb = pt->cmd->module;
  for (const qz::qzikp& k : pt->keywords) {
    std::vector<std::string> args;
    for (const qz::qzisn& n : k.names) args.push_back(qz::qzisngname(env, qz::kQzisnPath, n).value_or("?"));
    if (k.text) args.push_back(*k.text);
    out.keywords.emplace_back(k.id, std::move(args));
  }
  return true;
}

}  // namespace uitest
