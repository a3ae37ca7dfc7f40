// Turns fuzz bytes into a well-formed small Halvec anonymous block: typed
// expressions over numbers, strings, dates and booleans; loops, nested
// blocks with handlers, raised exceptions, local functions and procedures
// (recursive ones too), index-by tables, nested tables, VARRAYs, records and
// calls of a native SINK.PUT. Every byte sequence gives a program; the bytes
// only choose among well-typed alternatives, so the VM gets exercised and
// not just the parser.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace engine::fuzz {

// The specification of the native package the programs call.
inline constexpr std::string_view kSinkSpec = "PACKAGE SINK IS PROCEDURE PUT(s VARCHAR2); END SINK;";

std::string generateProgram(std::span<const std::uint8_t> bytes);

}  // namespace engine::fuzz
