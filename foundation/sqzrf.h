// Finding the resource file on disk.
//
// When QNTQZRESDIR is set (and not empty) only its directories are searched,
// in order, for the session language, with the version suffix
// "<major><minor>". Otherwise the session language and then "US" are tried,
// each over the default locations <root>/qz<major><minor>, <root>/qz<major>
// and <root>/qz (see prefs/filesearch.h for how one try maps to a path).
//
// Errors of module sqzrf: 2 no resource file found; 3 QNTQZRESDIR longer than
// 511 bytes; 4 QNTQZRESDIR names more than 10 directories; 5 a directory of
// QNTQZRESDIR has 256 bytes or more (the directory).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "prefs/filesearch.h"

namespace common { class Env; }

namespace qz {

// The tries of a search, in order, and the version suffix they use.
common::MsgCode sqzrfplan(common::Env& env, std::vector<prefs::SearchTry>& tries,
                          std::string& suffix);
// The path of the resource file with that resource name ("" for the
// session's texts).
common::MsgCode sqzrfget(common::Env& env, std::string& path, std::string_view resourceName);

// Registration with the desktop; nothing to do on this platform.
void sqzrfreg(common::Env& env);
void sqzrfunreg(common::Env& env);

}  // namespace qz
