// The catalog of built-in packages: the image table (package number to
// name, part, owner and image), the order in which a session's start-up
// registers the images and the native (ICD) tables, and the checked units
// compiled from the images, once per process.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "packages/builtin/bltimage.h"

namespace engine {
struct CheckedUnit;
}

namespace builtin {

struct ImageRow {
  int number = 0;
  std::string_view package;
  ImagePart part = ImagePart::Spec;
  std::string_view symbol;  // the image's exported name
  bool standardExtension = false;
};

// Every image, by number (0 to 30, 254 and 255).
std::span<const ImageRow> imageTable();
// Null for a number outside the table.
const ImageRow* imageRow(int number);
// The owner of an image: "SYS" for STANDARD, else empty.
std::string_view imageOwner(const ImageRow& row);
// The images a session's start-up registers after STANDARD's
// specification, in order (28 of them).
std::span<const int> startupImages();

struct IcdRow {
  std::string_view package;
  std::string_view owner;
  int rows = 0;             // rows of the table
  std::string_view table;   // its exported name
  bool testOnly = false;    // registered in sessions made for tests only
};
// Every native table in registration order (21 of them).
std::span<const IcdRow> icdTable();

// The bytes of an embedded image; empty when the build made none.
std::span<const std::uint8_t> embeddedImage(std::string_view symbol);

// The checked unit of a package's part, compiled from its image on first
// use and kept for the process; STANDARD's specification is the engine's.
// Null with `error` set when there is no such image or it does not compile.
std::shared_ptr<const engine::CheckedUnit> builtinUnit(std::string_view package, ImagePart part,
                                                        std::string& error);

// One row of a package's native table as its INTERFACE pragmas bind it.
struct InterfaceRow {
  std::uint32_t row = 0;
  std::string subprogram;
  std::string native;
};
// The rows of a package: the specification's pragmas, then the body's.
std::vector<InterfaceRow> interfaceRows(const engine::CheckedUnit& spec, const engine::CheckedUnit* body);

// Whether a unit name belongs to a built-in package (user units cannot
// take it).
bool isBuiltinName(std::string_view name);

}  // namespace builtin
