// The engine service vector: the services the library offers the engine,
// 131 slots. The session owns one and hands it to the engine with its tables.
#pragma once

#include <array>
#include <memory>

namespace common { class Env; }

namespace qz {

struct qzpsd {
  std::array<void (*)(), 131> slots{};
};

// A vector with every slot empty; the engine callbacks fill it when they
// are built.
std::unique_ptr<qzpsd> qzpsdcreate(common::Env& env);

}  // namespace qz
