// The language session of the windowed host, started as the terminal host
// starts its own: package STANDARD, the built-in packages, logged on.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/env.h"
#include "foundation/qzpcxcreate.h"

namespace ui {

struct HostSession {
  common::Env env;
  qz::qzpcxhandle cx;
};

// Null with the reason in error when the session cannot start or log on.
std::unique_ptr<HostSession> startHostSession(std::string_view connect, std::string& error);

}  // namespace ui
