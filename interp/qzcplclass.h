// The classification of a statement typed at the prompt: whether it changes
// database objects or privileges (and so runs on the database connection),
// which verb and object word it has, and the object's owner and name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/token.h"

namespace qz {

struct qzcplclass {
  common::Tok verb = common::Tok::None;    // None: not classified
  common::Tok object = common::Tok::None;  // None: no object word
  bool body = false;                       // BODY followed the object word
  // The object's name and owner as typed (quoted names keep their quotes).
  std::optional<std::string> name;
  std::optional<std::string> owner;
};

// Scans the text as far as the classification needs. A text that starts
// with anything but a known verb (a comment included) is not classified.
qzcplclass qzcplclassify(std::string_view text);

// A typed name as the database keeps it: a quoted name without its quotes
// (a doubled quote inside stands for one), any other name upper-cased.
std::string qzcplname(std::string_view typed);

// Whether the verb sends the statement with its semicolons: CREATE of a
// stored unit, trigger, type or Java object, whose source holds them.
bool qzcplkeepssemicolons(const qzcplclass& c);

}  // namespace qz

namespace qz {

// The text before its first ";" token (a ";" inside a string or comment does
// not count); none when it holds no ";".
std::optional<std::string> qzcplcut(std::string_view text);
// Whether the statement holds the word INTO (outside strings and comments).
bool qzcplhasinto(std::string_view text);
// Whether the first INTO or FROM word of a query is INTO: a SELECT INTO.
bool qzcplselectinto(std::string_view text);

}  // namespace qz
