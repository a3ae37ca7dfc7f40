// fuzz_seeds OUTDIR FILE...: writes the seed corpora of the fuzz targets.
// OUTDIR/parse gets each unit of the files (split at lines holding only
// "/"), once plain and once with the option bytes of version-1 tolerance and
// a resolver; OUTDIR/inflate gets the image of each anonymous block after it
// ran, with the units before it loaded in the same session.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/env.h"
#include "engine/compile.h"
#include "engine/image.h"
#include "engine/vm.h"
#include "packages/builtin/bltsession.h"

namespace {

class Units : public engine::UnitResolver {
 public:
  std::shared_ptr<const engine::CheckedUnit> findUnit(std::string_view, std::string_view name) override {
    for (auto it = units.rbegin(); it != units.rend(); ++it) {
      if ((*it)->name == name && ((*it)->kind & (engine::kUnitPackageBody | engine::kUnitTypeBody)) == 0) return *it;
    }
    return nullptr;
  }
  std::vector<std::shared_ptr<const engine::CheckedUnit>> units;
};

std::vector<std::string> pieces(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line, cur;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r/") == std::string::npos && line.find('/') != std::string::npos) {
      if (cur.find_first_not_of(" \t\r\n") != std::string::npos) out.push_back(cur);
      cur.clear();
    } else {
      cur += line + "\n";
    }
  }
  if (cur.find_first_not_of(" \t\r\n") != std::string::npos) out.push_back(cur);
  return out;
}

void write(const std::filesystem::path& p, std::string_view prefix, std::string_view body) {
  std::ofstream f(p, std::ios::binary);
  f << prefix << body;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: fuzz_seeds OUTDIR FILE...\n";
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out / "parse");
  std::filesystem::create_directories(out / "inflate");
  int n = 0;
  int images = 0;
  for (int i = 2; i < argc; ++i) {
    std::ifstream f(argv[i], std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    engine::vm::Session session;
    session.setStepLimit(1000000);
    // The built-in packages, TEXT_IO's output going nowhere.
    common::Env env;
    builtin::PackageSession packages(env);
    packages.setOutput([](std::string_view) {});
    packages.start(session);
    Units units;
    builtin::BuiltinUnits builtins(packages, session, &units);
    std::string error;
    for (const std::string& piece : pieces(ss.str())) {
      const std::string stem = std::to_string(n++);
      write(out / "parse" / (stem + ".hv"), std::string_view("\0\0", 2), piece);
      write(out / "parse" / (stem + "-v1.hv"), std::string_view("\x10\x30", 2), piece);
      engine::CompileResult r = engine::compileUnit({}, piece, {}, engine::CompileOptions{}, &builtins);
      if (r.hasErrors() || !r.unit) continue;
      units.units.push_back(r.unit);
      error.clear();
      const engine::vm::Proto* main = session.load(r.unit, error);
      if (!main) continue;
      session.run(main);
      engine::image::CompiledUnit unit;
      std::string detail;
      if (engine::image::capture(session, *main, unit, detail) != engine::image::ImageStatus::Ok) continue;
      const std::vector<std::uint8_t> bytes = engine::image::flatten(unit);
      write(out / "inflate" / (stem + ".img"), {},
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      ++images;
    }
  }
  std::cout << n << " units, " << images << " images\n";
  return 0;
}
