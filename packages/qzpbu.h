// The registry of built-in package images of a session: one row per package
// registered at creation (package STANDARD first of all), handed to the
// engine with the session's tables.
#pragma once

#include <cstdint>
#include <string>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

// Kinds of a built-in image.
enum : std::uint32_t { kQzpbuSpec = 4, kQzpbuBody = 8 };
// Presence bits of the attribute record.
enum : std::uint32_t { kQzpbuStdExtension = 0x10, kQzpbuMakeUnit = 0x20 };

// Attribute record of a built-in package image.
struct qzpbuattr {
  std::uint32_t mask = 0;
  const char* name = nullptr;
  std::uintptr_t word2 = 0;
  const char* owner = nullptr;
  std::uint32_t kind = 0;
  const void* word7 = nullptr;  // standard-extension data (mask 0x10)
  const void* image = nullptr;  // the compiled image (mask 0x20)
};

struct qzpburow {
  std::string owner;
  std::string name;
  std::uint32_t kind = 0;
  const void* image = nullptr;
};

// The host's start-up: a tool session with package STANDARD alone, engine
// word 64, the shared-interpreter setting asked for; in the family of
// `parent` when one is given, named `name` when one is given.
qzpcx* qzpbuhalveccxinit(common::Env& env, qzpcx* parent, const char* name);

// The second start-up call: the images after STANDARD's specification, in
// the start-up order, each also a built-in program unit of the session
// (compiled when first used); TOOL_SQL also a standard extension.
common::MsgCode qzpbubltinregister(common::Env& env, qzpcx& cx);
// The third: the native tables, handed to the session's engine, served by
// the session's built-in packages (TEXT_IO's output to the interpreter,
// TOOL_ERR's texts from the message file).
common::MsgCode qzpbuicdregister(common::Env& env, qzpcx& cx);

// Appends a row for the image and hands the tables to the engine.
common::MsgCode qzpbuiregister(common::Env& env, qzpcx& cx, const qzpbuattr& attr);
void qzpbucleanup(common::Env& env, qzpcx& cx);

}  // namespace qz
