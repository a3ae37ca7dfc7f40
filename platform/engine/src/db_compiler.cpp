// The engine as the database's compiler of stored units.
#include "engine/db_compiler.h"
#include "engine/session_packages.h"

#include <map>
#include <set>

#include "engine/compile.h"
#include "nls/nls.h"

namespace engine {

namespace {

// Compiles a stored unit for the database, answering its questions about other units, tables and
// sequences from the catalog. DatabaseCompiler makes one CatalogResolver for a compile and passes
// it as both resolver and describer. Specifications found on the way are compiled through that
// same resolver, so they share its caches, and tables they describe are collected along with the
// unit's own. Only after the compile are the collected sources and tables turned into references,
// so that order must stay.
TypeKind kindOf(std::string_view dataType) {
  if (dataType == "NUMBER" || dataType == "DECIMAL" || dataType == "FLOAT" || dataType == "INTEGER")
    return TypeKind::Number;
  if (dataType == "CHAR" || dataType == "NCHAR") return TypeKind::Char;
  if (dataType == "DATE") return TypeKind::Date;
  if (dataType == "LONG") return TypeKind::Long;
  if (dataType == "RAW") return TypeKind::Raw;
  if (dataType == "LONG RAW") return TypeKind::LongRaw;
  if (dataType == "ROWID") return TypeKind::Rowid;
  if (dataType == "BLOB" || dataType == "CLOB" || dataType == "NCLOB" || dataType == "BFILE")
    return TypeKind::Lob;
  return TypeKind::Varchar;
}

// Other units and tables, found in the catalog as the compiling unit's owner
// sees it. Specifications are compiled once per compile and kept.
class CatalogResolver : public UnitResolver, public RowDescriber {
 public:
  explicit CatalogResolver(db::UnitCatalog& catalog) : catalog_(catalog) {}

  // Tries the names as given, then in upper case, and last the built-in packages. The cache key
  // uses the owner and name the catalog returned, so different spellings of one unit share an
  // entry.
  std::shared_ptr<const CheckedUnit> findUnit(std::string_view owner, std::string_view name) override {
    db::UnitSource src;
    if (!catalog_.findSpecification(owner, name, src) &&
        !catalog_.findSpecification(nls::toUpper(owner), nls::toUpper(name), src)) {
      // The built-in packages, when the process has them.
      UnitResolver* builtins = packageSpecifications();
      return builtins ? builtins->findUnit(owner, name) : nullptr;
    }
    const std::string key = src.owner + '.' + src.name;
    if (auto it = units_.find(key); it != units_.end()) return it->second;
    // The unit being compiled by DatabaseCompiler is not in this set itself. If A needs B and B
    // needs A, B is entered, then A, and the second request for B finds its key here and ends the
    // recursion with null.
    if (!compiling_.insert(key).second) return nullptr;  // a cycle of specifications
    CompileOptions options;
    options.storedUnit = true;
    options.describer = this;
    CompileResult r = compileUnit({}, src.source, {}, options, this);
    compiling_.erase(key);
    // The result is kept even when null, so a specification that gave no unit is not compiled
    // again in this compile.
    units_[key] = r.unit;
    // Keyed by the checked unit's own name because that is the name a Dependency carries, and
    // references looks it up by it.
    if (r.unit) found_[r.unit->name] = src;
    return r.unit;
  }

  bool describe(std::string_view owner, std::string_view table, std::vector<ColumnInfo>& columns) override {
    std::vector<db::TableColumn> cols;
    std::string foundOwner;
    if (!catalog_.describeTable(owner, table, foundOwner, cols) &&
        !catalog_.describeTable(nls::toUpper(owner), nls::toUpper(table), foundOwner, cols))
      return false;
    columns.clear();
    for (const auto& c : cols) {
      ColumnInfo info;
      info.name = c.name;
      info.kind = kindOf(c.dataType);
      info.length = c.length;
      info.precision = c.precision;
      // A column without a scale keeps ColumnInfo's default, so no scale stays distinct from what
      // the catalog would have set.
      if (c.scale) info.scale = *c.scale;
      columns.push_back(std::move(info));
    }
    tables_.push_back({foundOwner, nls::toUpper(table), {}, 0});
    return true;
  }

  bool isSequence(std::string_view owner, std::string_view name) override {
    return catalog_.isSequence(owner, name) || catalog_.isSequence(nls::toUpper(owner), nls::toUpper(name));
  }

  // What the unit refers to, with owners and types as the catalog gave them.
  std::vector<db::UnitReference> references(const std::vector<Dependency>& deps) const {
    std::vector<db::UnitReference> out;
    for (const auto& d : deps) {
      auto it = found_.find(d.name);
      // Built-in packages never enter found_, so a dependency on one is left out of the
      // references.
      if (it == found_.end()) continue;
      out.push_back({it->second.owner, it->second.name, it->second.type, d.signature});
    }
    out.insert(out.end(), tables_.begin(), tables_.end());
    return out;
  }

 private:
  db::UnitCatalog& catalog_;
  std::map<std::string, std::shared_ptr<const CheckedUnit>> units_;
  std::map<std::string, db::UnitSource> found_;  // by unit name as checked
  std::set<std::string> compiling_;
  std::vector<db::UnitReference> tables_;
};

// Holds no state of its own: what a compile gathers lives in the resolver local to compile, so
// nothing carries over from one unit to the next.
class DatabaseCompiler : public db::UnitCompiler {
 public:
  db::UnitCompileResult compile(const db::UnitSource& unit, db::UnitCatalog& catalog) override {
    CatalogResolver resolver(catalog);
    CompileOptions options;
    options.storedUnit = true;
    options.describer = &resolver;
    CompileResult r = compileUnit({}, unit.source, {}, options, &resolver);
    db::UnitCompileResult out;
    for (const Diagnostic& d : r.diagnostics) {
      const bool error = d.isError() || d.second == static_cast<std::uint32_t>(Severity::Fatal);
      // Keeps errors and warnings only; informational messages, the closing message 0 among them,
      // are not passed to the database.
      if (!error && d.second != static_cast<std::uint32_t>(Severity::Warning)) continue;
      out.messages.push_back({static_cast<int>(d.line), static_cast<int>(d.column), d.number, error, d.text});
    }
    out.references = resolver.references(r.dependencies);
    out.signature = r.signature;
    return out;
  }
};

}  // namespace

std::shared_ptr<db::UnitCompiler> makeDatabaseCompiler() { return std::make_shared<DatabaseCompiler>(); }

void installDatabaseCompiler() { db::installUnitCompiler(makeDatabaseCompiler()); }

}  // namespace engine
