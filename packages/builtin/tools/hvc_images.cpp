// hvc --image: a package's image as a C++ source of its bytes.
#include <fstream>
#include <iostream>

#include "engine/ast.h"
#include "engine/symbols.h"
#include "hvc_builtins.h"
#include "packages/builtin/bltimage.h"

namespace hvc {

bool writeImage(const std::string& target, const engine::CheckedUnit& unit, const std::string& source) {
  // The first '=' splits, so a=b=C gives the file a and the symbol b=C; the output path cannot
  // hold one itself.
  const std::size_t eq = target.find('=');
  if (eq == std::string::npos || unit.kind == 0 ||
      (unit.kind != engine::kUnitPackageSpec && unit.kind != engine::kUnitPackageBody)) {
    std::cerr << "hvc: --image needs OUT=SYMBOL and a package specification or body\n";
    return false;
  }
  const std::string out = target.substr(0, eq);
  const std::string symbol = target.substr(eq + 1);
  builtin::PackageImage image;
  image.name = unit.name;
  image.part = unit.kind == engine::kUnitPackageSpec ? builtin::ImagePart::Spec : builtin::ImagePart::Body;
  image.source = source;
  // The qualifier picks the serialiser in builtin, not this function of the same name.
  const std::vector<std::uint8_t> bytes = builtin::writeImage(image);
  std::ofstream f(out, std::ios::binary | std::ios::trunc);
  // The extern declarations come before the definitions because a const at namespace scope is
  // otherwise local to its file, and other sources could not link to it.
  f << "// The built-in package image " << symbol << " (" << unit.name << "), written by hvc --image.\n"
    << "#include <cstddef>\n#include <cstdint>\n\nnamespace builtin::images {\n"
    << "extern const std::uint8_t " << symbol << "[];\nextern const std::size_t " << symbol << "_size;\n"
    << "const std::uint8_t " << symbol << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The cast prints a number; a uint8_t would go out as a character. Bytes 0, 24 and 48 start
    // new lines.
    f << (i % 24 == 0 ? "\n  " : "") << static_cast<unsigned>(bytes[i]) << ',';
  }
  f << "\n};\nconst std::size_t " << symbol << "_size = " << bytes.size() << ";\n}  // namespace builtin::images\n";
  // One test covers opening and writing, since a stream that has failed stays failed.
  if (!f) {
    std::cerr << "hvc: cannot write " << out << '\n';
    return false;
  }
  return true;
}

}  // namespace hvc
