// Server-context debugging from an interpreter window: start asks the
// package QNT_QZ_CTXDBG to prepare a session under the server-debug name
// and to generate a client procedure, runs that procedure so that it is
// debugged like any other run, and follows the run: its end is reported
// back through the package, and once it is gone the generated procedure and
// its server-side counterpart QZ_<name> are dropped. The two names live in
// the session context (server-debug name and unit name).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/msgcode.h"

namespace common { class Env; }
namespace qz { class qzpxc; }

namespace ui {

class UiContext;

inline constexpr common::MsgCode kUiwNoGeneratedUnit = common::msgcode("qzuiw", 6);
inline constexpr common::MsgCode kUiwStatementFailed = common::msgcode("qzuiw", 7);

// The statements handed to the interpreter, names as string literals (a
// quote inside doubled). Each must fit in 128 bytes (qzxst 4 pushed
// otherwise), except the stop call with an error text, sized to its parts.
std::string serverDebugLiteral(std::string_view text);
common::MsgCode initDebugStatement(common::Env& env, std::string_view name, std::string_view unit, std::string& out);
common::MsgCode sendResultsStatement(common::Env& env, std::string_view name, std::string_view unit,
                                     std::string& out);
common::MsgCode stopSessionStatement(common::Env& env, std::string_view name, std::int32_t status,
                                     std::string& out);
common::MsgCode stopSessionStatement(common::Env& env, std::string_view name, std::int32_t error,
                                     std::string_view text, std::string& out);
// The drop of the server procedure QZ_<name>: none when that is no ordinary
// identifier (such a name gets no server procedure).
std::optional<std::string> dropServerProcedureStatement(std::string_view name);

class ServerDebugging {
 public:
  explicit ServerDebugging(UiContext& ui);
  ~ServerDebugging();
  ServerDebugging(const ServerDebugging&) = delete;
  ServerDebugging& operator=(const ServerDebugging&) = delete;

  // Commands 0x6021 and 0x6022.
  void start();
  void stop();
  // The enabling a shown window sets: start when connected and no unit name
  // is set; stop enabled when one is set, else left as it is.
  void showState();
  // Connection changes of the session.
  void connected();
  void disconnected();

  std::optional<std::string> name() const;
  std::optional<std::string> unitName() const;

 private:
  static common::MsgCode followUp(common::Env& env, void* data, std::uint32_t bits, void* sender, void*);
  common::MsgCode stopped();
  common::MsgCode ended(qz::qzpxc& xc);
  common::MsgCode gone();
  void enable(std::uint16_t command, bool on);
  void setUnitName(const std::string* unit);
  // One statement straight to the interpreter: 0, or the pending error.
  common::MsgCode run(std::string_view statement);
  void unwatch();

  UiContext& ui_;
  bool watchesInterpreter_ = false;
  qz::qzpxc* run_ = nullptr;  // the run followed, until it is gone
};

}  // namespace ui
