// The catalog of built-in packages: the image table (package number to name, part, owner and image).
#include "packages/builtin/bltcatalog.h"

#include <map>
#include <mutex>

#include "engine/ast.h"
#include "engine/compile.h"

namespace builtin {

namespace {

constexpr ImagePart S = ImagePart::Spec;
constexpr ImagePart B = ImagePart::Body;

// Numbers jump from 30 to 254, so a number is not an index into the table and imageRow searches
// for it. A package without a body has a Spec row only, as DEBUG does.
constexpr ImageRow kImages[] = {
    {0, "STANDARD", S, "STANDA_S"},      {1, "STANDARD", B, "STANDA_B"},
    {2, "HVITBLM", S, "HVITBLM_S"},      {3, "DEBUG", S, "sqzbdbs"},
    {4, "DDE", S, "sqzbdds"},            {5, "OLE2", S, "sqzbols"},
    {6, "LIST", S, "sqzblis"},           {7, "TOOL_ERR", S, "sqzbtes"},
    {8, "TOOL_ERR", B, "sqzbteb"},       {9, "TEXT_IO", S, "sqzbios"},
    {10, "TEXT_IO", B, "sqzbiob"},       {11, "TOOL_ENV", S, "sqzbens"},
    {12, "TOOL_RES", S, "sqzbtrs"},      {13, "TOOL_RES", B, "sqzbtrb"},
    {14, "QNT_NLS", S, "sqzbtns"},       {15, "QNT_PROF", S, "sqzbops"},
    {16, "QNT_PROF", B, "sqzbopb"},      {17, "QNT_QZ", S, "sqzbdes"},
    {18, "QNT_QZ", B, "sqzbdeb"},        {19, "QNT_FFI", S, "sqzbffs"},
    {20, "QNT_FFI", B, "sqzbffb"},       {21, "TOOL_SQL", S, "sqzbtss", true},
    {22, "LIST", B, "sqzblib"},          {23, "EXEC_SQL", S, "sqzbeqs"},
    {24, "EXEC_SQL", B, "sqzbeqb"},      {25, "QNT_QZ_CTXDBG", S, "sqzbcas"},
    {26, "QNT_QZ_CTXDBG", B, "sqzbcab"}, {27, "QNT_JAVA", S, "sqzbjvs"},
    {28, "QNT_JAVA", B, "sqzbjvb"},      {29, "JNI", S, "sqzbjns"},
    {30, "JNI", B, "sqzbjnb"},           {254, "STPROC", S, "sqzbsts"},
    {255, "STPROC", B, "sqzbstb"},
};

// The order is not numeric: the body of LIST (22) comes straight after its specification (6), and
// STPROC (254, 255) precedes TOOL_ERR. In each pair listed here the specification comes before the
// body. Image 0 and the QNT_JAVA and JNI images (27 to 30) are not in the list.
constexpr int kStartup[] = {1,  2,  3,  4,  5,  6,  22, 254, 255, 7,  8,  9,  10, 11,
                            12, 13, 14, 15, 16, 17, 18, 19,  20,  21, 23, 24, 25, 26};

// The order of the rows is the order of registration. A table need not have an image: QZPTI and
// QZQA appear here but not in kImages, so isBuiltinName answers false for them.
constexpr IcdRow kIcds[] = {
    {"STANDARD", "SYS", 0, "stdicd_i"},  {"HVITBLM", "", 27, "hvitblm_i"},
    {"DDE", "", 11, "sqzddicds"},        {"OLE2", "", 22, "sqzoleicds"},
    {"DEBUG", "", 11, "qzddbicds"},      {"LIST", "", 8, "qzdliicds"},
    {"STPROC", "", 19, "qzdsticds"},     {"TOOL_ERR", "", 7, "qzdteicds"},
    {"TEXT_IO", "", 6, "qzdioicds"},     {"TOOL_RES", "", 3, "qzdtricds"},
    {"QNT_NLS", "", 10, "qzdtnicds"},    {"TOOL_SQL", "", 1, "qzdtsicds"},
    {"QZPTI", "", 11, "qzptiicds"},      {"QNT_PROF", "", 2, "qzdopicds"},
    {"QNT_QZ", "", 28, "qzddeicds"},     {"TOOL_ENV", "", 1, "qzdenicds"},
    {"QNT_FFI", "", 9, "qzdfficds"},     {"QNT_JAVA", "", 37, "qzdjvicds"},
    // The 80 rows and the package's CALL_<type>_METHOD by method id.
    {"JNI", "", 91, "qzdjnicds"},        {"QZQA", "", 7, "qzdqaicds", true},
    // The 31 rows and one that takes the parts of a connect text apart.
    {"EXEC_SQL", "", 32, "qzdeqicds"},  {"QNT_QZ_CTXDBG", "", 1, "qzdcdicds"},
};

// Names are compared exactly, so callers must pass them in upper case. Null also when the package
// exists but lacks that part.
const ImageRow* rowOf(std::string_view package, ImagePart part) {
  for (const ImageRow& r : kImages) {
    if (r.package == package && r.part == part) return &r;
  }
  return nullptr;
}

// Built-in specifications see each other (a body sees its own).
class CatalogResolver : public engine::UnitResolver {
 public:
  std::shared_ptr<const engine::CheckedUnit> findUnit(std::string_view, std::string_view name) override {
    std::string error;
    // rowOf is asked first, so a name that is not built in is simply not found. The error text is
    // dropped here; the unit being compiled only sees that the name did not resolve.
    return rowOf(name, ImagePart::Spec) ? builtinUnit(name, ImagePart::Spec, error) : nullptr;
  }
};

// Shared by all sessions of the process and keyed by image symbol, so a specification and a body
// have separate entries. The mutex is recursive because compiling one unit can call builtinUnit
// again through CatalogResolver on the same thread; a plain mutex would deadlock there. Failures
// are kept too, so a bad image is not read and compiled again.
struct Cache {
  std::recursive_mutex mutex;
  std::map<std::string, std::shared_ptr<const engine::CheckedUnit>, std::less<>> units;
  std::map<std::string, std::string, std::less<>> errors;
};

Cache& cache() {
  static Cache c;
  return c;
}

void addRows(const engine::CheckedUnit& unit, std::vector<InterfaceRow>& out) {
  // Each step down the tree tolerates a missing node, so a unit without a tree or declarations
  // adds no rows.
  const engine::Node* pkg = unit.tree && unit.tree->root ? unit.tree->root->child(1) : nullptr;
  const engine::Node* decls = pkg ? pkg->child(0) : nullptr;
  for (const engine::Node* d = decls ? decls->first : nullptr; d; d = d->next) {
    if (d->kind != engine::NodeKind::Pragma ||
        d->op != static_cast<std::uint16_t>(engine::PragmaKind::Interface)) {
      continue;
    }
    const engine::Node* name = d->child(1);
    const engine::Node* native = d->child(2);
    // The native name as written (identifiers are kept upper-cased).
    std::string nativeName;
    // The offsets are checked against the source before the cut; a node with no usable range
    // leaves the native name empty.
    if (native && native->end > native->pos.offset && native->end <= unit.tree->source.size()) {
      nativeName = unit.tree->source.substr(native->pos.offset, native->end - native->pos.offset);
    }
    // The row number is the count of rows so far, so numbering runs on across calls that share the
    // same vector.
    out.push_back({static_cast<std::uint32_t>(out.size()), name ? std::string(name->text) : std::string(),
                   std::move(nativeName)});
  }
}

}  // namespace

std::vector<InterfaceRow> interfaceRows(const engine::CheckedUnit& spec, const engine::CheckedUnit* body) {
  std::vector<InterfaceRow> rows;
  addRows(spec, rows);
  if (body) addRows(*body, rows);
  return rows;
}

std::span<const ImageRow> imageTable() { return kImages; }

const ImageRow* imageRow(int number) {
  for (const ImageRow& r : kImages) {
    if (r.number == number) return &r;
  }
  return nullptr;
}

std::string_view imageOwner(const ImageRow& row) { return row.package == "STANDARD" ? "SYS" : ""; }

std::span<const int> startupImages() { return kStartup; }

std::span<const IcdRow> icdTable() { return kIcds; }

// Looking for the specification is enough, since every package in kImages has one.
bool isBuiltinName(std::string_view name) { return rowOf(name, ImagePart::Spec) != nullptr; }

std::shared_ptr<const engine::CheckedUnit> builtinUnit(std::string_view package, ImagePart part,
                                                        std::string& error) {
  // STANDARD is settled before the cache and the images are touched: its specification comes from
  // the engine, not from the image listed for it.
  if (package == "STANDARD") {
    if (part == ImagePart::Spec) return engine::standardUnit();
    error = "the body of STANDARD is the engine's own";
    return nullptr;
  }
  const ImageRow* row = rowOf(package, part);
  if (!row) {
    error = "no built-in image of " + std::string(package);
    return nullptr;
  }
  Cache& c = cache();
  // Held through the compile, so two threads asking for the same unit do not compile it twice; the
  // second waits and finds it in the cache.
  std::lock_guard lock(c.mutex);
  const std::string key = std::string(row->symbol);
  if (auto it = c.units.find(key); it != c.units.end()) return it->second;
  if (auto it = c.errors.find(key); it != c.errors.end()) {
    // A remembered failure gives the same text as the first time.
    error = it->second;
    return nullptr;
  }
  PackageImage image;
  const std::span<const std::uint8_t> bytes = embeddedImage(row->symbol);
  // An image the build did not embed comes back empty and is reported as truncated.
  ImageStatus st = bytes.empty() ? ImageStatus::Truncated : readImage(bytes, image);
  std::shared_ptr<const engine::CheckedUnit> unit;
  if (st != ImageStatus::Ok) {
    error = std::string(row->symbol) + ": " + statusText(st);
  } else if (image.name != package || image.part != part) {
    error = std::string(row->symbol) + ": image of another package";
  } else {
    engine::CompileOptions options;
    options.builtinPackage = true;
    CatalogResolver resolver;
    engine::CompileResult r = engine::compileUnit({}, image.source, {}, options, &resolver);
    if (r.hasErrors() || !r.unit) {
      error = std::string(row->symbol) + ": the image does not compile";
    } else {
      unit = r.unit;
    }
  }
  if (unit) {
    // Exactly one of the two maps gets the key, so later calls take one of the early returns
    // above.
    c.units.emplace(key, unit);
  } else {
    c.errors.emplace(key, error);
  }
  return unit;
}

}  // namespace builtin
