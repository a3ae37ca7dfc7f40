// Variable nodes under a stack frame: one node per variable with records
// and collections as subtrees of their fields and elements; scalar values
// of the types INTEGER, NUMBER, DATE and CHAR are edited in place.
#pragma once

#include <string>

#include "exec/qzpms.h"
#include "navigator/qzogn.h"

namespace qz { struct qzplvvar; }

namespace nav {

// Builds the nodes of one frame from the depth-first walk of its
// variables: a record or a non-empty collection becomes the parent of the
// records that follow until its last field or element.
class VariableBuilder {
 public:
  VariableBuilder(Navigator& nav, outline::Node frameNode, const qz::qzpmsframe& frame);
  common::MsgCode add(qz::qzplvvar& v);

 private:
  Navigator& nav_;
  outline::Node parent_;
  qz::qzpmsframe frame_;
};

// The display name of a variable kind ("???" for others).
std::string_view qzolvtypename(int kind);

// The assignment text of an edited value: the value as a literal of the
// variable's kind (numbers checked, texts quoted with quotes doubled).
// Empty for a kind that is not edited or a value that is no literal of it
// (line ends included).
std::string assignmentText(std::string_view fullName, int kind, std::string_view value);

}  // namespace nav
