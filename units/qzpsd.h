// The engine service vector: the services the library offers the engine,
// 131 slots. The session owns one and hands it to the engine with its tables.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace common { class Env; }

namespace qz {

class qzpcx;

struct qzpsdaccstate;

struct qzpsd {
  std::array<void (*)(), 131> slots{};
  // What the abort check keeps between polls (units/qzpsdacc.h).
  std::shared_ptr<qzpsdaccstate> acc;
};

// Slot of the conversion callback. While it is set, every compile of the
// session runs in version-1 tolerance mode and hands each report of a
// version-1 construct to it, in order: (engine argument, session, code,
// line, column, text or nullptr), positions over the whole source.
inline constexpr std::size_t kQzpsdConversion = 65;
using qzpsdconversion = void (*)(void* engineArg, qzpcx& cx, int code, std::uint32_t line,
                                 std::uint32_t column, const char* text);
void qzpsdsetconversion(qzpsd& sd, qzpsdconversion callback);
qzpsdconversion qzpsdgetconversion(const qzpsd* sd);

// A vector with every slot empty; the engine callbacks fill it when they
// are built.
std::unique_ptr<qzpsd> qzpsdcreate(common::Env& env);

}  // namespace qz
