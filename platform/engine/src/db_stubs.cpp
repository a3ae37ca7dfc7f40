// Stubs of stored subprograms: the stored specification is parsed (not
// checked: it may use what only the database knows), each subprogram's
// parameters are mapped to the four kinds STPROC passes, and a stub is
// written whose body binds them to an anonymous block calling the stored one.
#include "engine/db_stubs.h"

#include <algorithm>
#include <cctype>

#include "db/session.h"
#include "db/synonyms.h"
#include "db/statement.h"
#include "engine/compile.h"
#include "engine/db_units.h"
#include "engine/unit_view.h"
#include "nls/nls.h"

namespace engine::dblink {

namespace {

// Turns a stored package, procedure or function into source text through which client code calls
// it by way of STPROC. makeStoredStub finds the object, directly or through a synonym, reads and
// parses its text, has mapSubprogram reduce the parameters to a Kind, and writes the stub with
// heading and body. For each subprogram, body takes the database block from callBlock, passes it
// through renumber and emits binds and retrieves in the order renumber reports, so these three
// must agree on the numbering: result first, then parameters. Separately, stubMemberNote parses a
// package's stored text to explain why a member that is no subprogram is out of reach.
enum class Kind { None, Text, Number, Date, Boolean };

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Maps the type of a described column. Any type not listed gives None, which makes mapSubprogram
// refuse the subprogram.
Kind kindOf(TypeKind k) {
  switch (k) {
    case TypeKind::Number:
    case TypeKind::Integer: return Kind::Number;
    case TypeKind::Varchar:
    case TypeKind::Char:
    case TypeKind::Long: return Kind::Text;
    case TypeKind::Date: return Kind::Date;
    case TypeKind::Boolean: return Kind::Boolean;
    default: return Kind::None;
  }
}

// The kind of a parameter or return type as written in the stored text.
Kind kindOf(std::string_view written, RowDescriber* describer) {
  const std::string t = nls::toUpper(trim(written));
  constexpr std::string_view anchor = "%TYPE";
  // The text must be longer than the anchor, so a bare "%TYPE" is not taken for a column
  // reference. "%ROWTYPE" does not end in "%TYPE" and is refused further down, because "%" follows
  // the first word.
  if (t.size() > anchor.size() && t.ends_with(anchor)) {
    // table.column%TYPE or owner.table.column%TYPE: the column's type.
    if (!describer) return Kind::None;
    std::vector<std::string> parts;
    std::string_view rest = std::string_view(t).substr(0, t.size() - anchor.size());
    // Splits at the dots: "scott.emp.sal%TYPE" has become "SCOTT.EMP.SAL%TYPE" by now and gives
    // SCOTT, EMP and SAL. The piece after the last dot is added behind the loop.
    for (std::size_t dot; (dot = rest.find('.')) != std::string_view::npos; rest.remove_prefix(dot + 1))
      parts.emplace_back(trim(rest.substr(0, dot)));
    parts.emplace_back(trim(rest));
    // One part would be a variable's type and four or more fit no column form. With two parts the
    // owner stays empty and is passed to the describer that way.
    if (parts.size() < 2 || parts.size() > 3) return Kind::None;
    const std::string owner = parts.size() == 3 ? parts[0] : std::string();
    const std::string& table = parts[parts.size() - 2];
    std::vector<ColumnInfo> cols;
    if (!describer->describe(owner, table, cols)) return Kind::None;
    for (const ColumnInfo& c : cols)
      if (nls::toUpper(c.name) == parts.back()) return kindOf(c.kind);
    return Kind::None;
  }
  // Separates the leading word from what follows: "NUMBER(5,2)" gives NUMBER and "(5,2)".
  std::size_t end = 0;
  while (end < t.size() && (std::isalnum(static_cast<unsigned char>(t[end])) || t[end] == '_')) ++end;
  const std::string_view word = std::string_view(t).substr(0, end);
  const std::string_view after = trim(std::string_view(t).substr(end));
  if (word == "LONG" && after.starts_with("RAW")) return Kind::None;
  // After the word only a length or precision in parentheses may follow, or PRECISION after
  // DOUBLE. This keeps "DATE_PKG.T" or "NUMBER%X" from being judged by the first word alone.
  if (!after.empty() && !after.starts_with("(") && !(word == "DOUBLE" && after.starts_with("PRECISION")))
    return Kind::None;
  static constexpr std::string_view kText[] = {"VARCHAR2", "VARCHAR", "CHAR", "CHARACTER", "STRING",
                                                "LONG", "NCHAR", "NVARCHAR2"};
  static constexpr std::string_view kNumber[] = {"NUMBER", "INTEGER", "INT", "SMALLINT", "DECIMAL", "DEC",
                                                  "NUMERIC", "FLOAT", "REAL", "DOUBLE", "HVS_INTEGER",
                                                  "BINARY_INTEGER", "NATURAL", "NATURALN", "POSITIVE",
                                                  "POSITIVEN", "SIGNTYPE"};
  for (std::string_view w : kText)
    if (word == w) return Kind::Text;
  for (std::string_view w : kNumber)
    if (word == w) return Kind::Number;
  if (word == "DATE") return Kind::Date;
  if (word == "BOOLEAN") return Kind::Boolean;
  return Kind::None;
}

std::string_view typeWord(Kind k) {
  switch (k) {
    case Kind::Text: return "VARCHAR2";
    case Kind::Number: return "NUMBER";
    case Kind::Date: return "DATE";
    case Kind::Boolean: return "BOOLEAN";
    case Kind::None: break;
  }
  return {};
}

// A name as the database's block text writes it: plain upper-case names as
// they are, any other quoted.
std::string sqlName(std::string_view n) {
  // A plain name starts with A to Z and goes on with upper-case letters, digits, _, $ or #. So
  // EMP$1 stays as it is, while emp becomes "emp" in quotes, and a quote inside a name is doubled.
  bool plain = !n.empty() && n[0] >= 'A' && n[0] <= 'Z';
  for (char c : n) plain = plain && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#');
  if (plain) return std::string(n);
  std::string out = "\"";
  for (char c : n) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + '"';
}

// A text as a Halvec string literal.
std::string literal(std::string_view s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + '\'';
}

// A parameter paired with the kind it crosses as. The view points into the DeclView's own params,
// so the parsed UnitView must outlive every use of the Param.
struct Param {
  const view::ParamView* view;
  Kind kind;
};

// Why the subprogram cannot be passed through a stub, or empty; fills the
// kinds of its parameters and of its result.
std::string mapSubprogram(const view::DeclView& d, RowDescriber* describer, std::vector<Param>& params,
                          Kind& result) {
  // Cleared because makeStoredStub reuses one vector for the members of a package. After a refusal
  // it holds only the parameters mapped before the bad one, so it must not be used then.
  params.clear();
  for (const view::ParamView& p : d.params) {
    const Kind k = kindOf(p.type, describer);
    if (k == Kind::None)
      return "parameter " + p.name + " has type " + std::string(trim(p.type)) +
             " (a stored subprogram called from client code takes VARCHAR2, NUMBER, DATE or BOOLEAN)";
    params.push_back({&p, k});
  }
  result = Kind::None;
  if (d.kind == view::DeclKind::Function) {
    result = kindOf(d.returnType, describer);
    if (result == Kind::None)
      return "it returns " + std::string(trim(d.returnType)) +
             " (a stored function called from client code returns VARCHAR2, NUMBER, DATE or BOOLEAN)";
  }
  return {};
}

std::string_view modeWord(ParamMode m) {
  switch (m) {
    case ParamMode::Out: return "OUT";
    case ParamMode::InOut: return "IN OUT";
    default: return "IN";
  }
}

std::string_view bindSuffix(ParamMode m) {
  switch (m) {
    case ParamMode::Out: return "O";
    case ParamMode::InOut: return "IO";
    default: return "I";
  }
}

// The anonymous block the database runs for one call: binds by position,
// the result (when there is one) first. BOOLEAN cannot cross as a bind, so
// it crosses as the NUMBER 1 or 0; a DATE crosses as the database's text
// form of dates. Each is turned back on the other side.
std::string callBlock(const std::string& target, const std::vector<Param>& params, Kind result) {
  // Builds the text in pieces: declare holds local variables, before the call itself, after the
  // assignments back to the binds. Example: a function with a IN NUMBER and b IN OUT BOOLEAN
  // returning DATE declares QZ$V3 (set from :3) and QZ$R, runs QZ$R := target(:2, QZ$V3), then
  // sets :1 from QZ$R and :3 from QZ$V3.
  constexpr std::string_view kDateForm = "'YYYY-MM-DD HH24:MI:SS'";
  auto fromBind = [&](Kind k, const std::string& bind) {
    // Neither CASE has an ELSE, so NULL stays NULL in both directions. Both helpers treat whatever
    // is not Boolean as a date, so they may be called only for kinds that converted accepts.
    if (k == Kind::Boolean) return "CASE " + bind + " WHEN 1 THEN TRUE WHEN 0 THEN FALSE END";
    return "TO_DATE(" + bind + ", " + std::string(kDateForm) + ")";
  };
  auto toBind = [&](Kind k, const std::string& var) {
    if (k == Kind::Boolean) return "CASE WHEN " + var + " THEN 1 WHEN NOT " + var + " THEN 0 END";
    return "TO_CHAR(" + var + ", " + std::string(kDateForm) + ")";
  };
  auto converted = [](Kind k) { return k == Kind::Boolean || k == Kind::Date; };
  std::string declare, before, after, args;
  // A result takes number 1 and moves the parameters up to start at 2. body computes the same
  // value to map numbers back to parameters, so the two must change together.
  const std::size_t first = result == Kind::None ? 1 : 2;
  for (std::size_t i = 0; i < params.size(); ++i) {
    const std::string bind = ":" + std::to_string(first + i);
    const Kind k = params[i].kind;
    if (!args.empty()) args += ", ";
    // Text and numbers cross as they are, so the bind itself is the argument and can also receive
    // an OUT value.
    if (!converted(k)) {
      args += bind;
      continue;
    }
    // An IN argument may be an expression, so the conversion goes straight into the call and needs
    // no variable.
    if (params[i].view->mode == ParamMode::In) {
      args += "(" + fromBind(k, bind) + ")";
      continue;
    }
    // OUT and IN OUT arguments must be something the call can assign to, and a conversion
    // expression is not. A local variable takes the value and is copied to the bind after the
    // call; only IN OUT gives it a starting value.
    const std::string var = "QZ$V" + std::to_string(first + i);
    declare += var + (k == Kind::Boolean ? " BOOLEAN" : " DATE");
    if (params[i].view->mode == ParamMode::InOut) declare += " := " + fromBind(k, bind);
    declare += "; ";
    args += var;
    after += " " + bind + " := " + toBind(k, var) + ";";
  }
  std::string call = target;
  // Without parameters the parentheses are left out altogether.
  if (!params.empty()) call += "(" + args + ")";
  if (converted(result)) {
    declare += std::string("QZ$R ") + (result == Kind::Boolean ? "BOOLEAN" : "DATE") + "; ";
    before = "QZ$R := " + call + ";";
    // The result is put in front of the parameter assignments already gathered in after.
    after = " :1 := " + toBind(result, "QZ$R") + ";" + after;
  } else if (result != Kind::None) {
    before = ":1 := " + call + ";";
  } else {
    before = call + ";";
  }
  std::string block = declare.empty() ? std::string() : "DECLARE " + declare;
  return block + "BEGIN " + before + after + " END;";
}

// The database binds by position in the order the placeholders first
// appear in the text, whatever their numbers: the text's placeholders are
// numbered again in that order. `order[k]` is the old number of new k + 1.
std::string renumber(const std::string& text, std::vector<std::size_t>& order) {
  order.clear();
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    // Only a colon followed by a digit is a placeholder. The colons of ":=" and of the
    // 'HH24:MI:SS' in the date form are copied unchanged.
    if (text[i] != ':' || i + 1 >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
      out += text[i++];
      continue;
    }
    std::size_t j = i + 1, number = 0;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) number = number * 10 + (text[j++] - '0');
    // A number seen before keeps the new number of its first appearance, so a bind used twice
    // stays one bind. In the callBlock example the text meets :3, :2, :1 and then :3 again; they
    // become :1, :2, :3 and :1, and order is 3, 2, 1.
    auto at = std::find(order.begin(), order.end(), number);
    if (at == order.end()) at = order.insert(order.end(), number);
    out += ":" + std::to_string(at - order.begin() + 1);
    i = j;
  }
  return out;
}

// The heading of a stub subprogram: the stored one's names, modes and
// defaults, its types reduced to the four kinds.
std::string heading(const view::DeclView& d, const std::vector<Param>& params, Kind result) {
  std::string out = d.kind == view::DeclKind::Function ? "FUNCTION " : "PROCEDURE ";
  out += d.name;
  if (!params.empty()) {
    out += " (";
    for (std::size_t i = 0; i < params.size(); ++i) {
      const view::ParamView& p = *params[i].view;
      if (i) out += ", ";
      // Types are written without a length, which a parameter's type may not carry in this
      // language family. The same function writes the package specification and the start of each
      // body, which keeps the two headings identical, as they must be.
      out += p.name + " " + std::string(modeWord(p.mode)) + " " + std::string(typeWord(params[i].kind));
      if (!p.defaultText.empty()) out += " DEFAULT " + p.defaultText;
    }
    out += ")";
  }
  if (result != Kind::None) out += " RETURN " + std::string(typeWord(result));
  return out;
}

std::string body(const view::DeclView& d, const std::string& target, const std::vector<Param>& params, Kind result) {
  std::string out = heading(d, params, result) + " IS\n";
  if (result != Kind::None) {
    out += "  QZ$RESULT " + std::string(typeWord(result));
    // Unlike a parameter or RETURN type, a VARCHAR2 variable needs a length.
    if (result == Kind::Text) out += "(4000)";
    out += ";\n";
  }
  std::vector<std::size_t> order;
  // The renumbered text and order belong together: the binds below are right only for this block.
  const std::string block = renumber(callBlock(target, params, result), order);
  // The block becomes a string literal inside the stub, so the quotes around its date forms are
  // doubled.
  out += "BEGIN\n  STPROC.INIT(" + literal(block) + ");\n";
  // Old numbers: the result 1 when there is one, then the parameters.
  const std::size_t first = result == Kind::None ? 1 : 2;
  // The BIND calls carry no position, so their sequence alone ties each value to its placeholder.
  // With order 3, 2, 1 from the example, b is bound first, then a, then QZ$RESULT.
  for (std::size_t number : order) {
    if (number < first) {
      out += "  STPROC.BIND_O(QZ$RESULT);\n";
      continue;
    }
    const view::ParamView& p = *params[number - first].view;
    out += "  STPROC.BIND_" + std::string(bindSuffix(p.mode)) + "(" + p.name + ");\n";
  }
  out += "  STPROC.EXECUTE;\n";
  // Values come back only after EXECUTE. RETRIEVE takes the new position, k + 1, so in the example
  // b is read from 1 and the result from 3, and the IN parameter at 2 is skipped.
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t number = order[k];
    if (number < first) out += "  STPROC.RETRIEVE(" + std::to_string(k + 1) + ", QZ$RESULT);\n";
    else if (params[number - first].view->mode != ParamMode::In)
      out += "  STPROC.RETRIEVE(" + std::to_string(k + 1) + ", " + params[number - first].view->name + ");\n";
  }
  if (result != Kind::None) out += "  RETURN QZ$RESULT;\n";
  return out + "END " + d.name + ";\n";
}

// Looks up the object type for an exact owner and name. Finding nothing is a success with an empty
// type; false means the query itself failed, and only then is error filled.
bool findType(db::Session& database, const std::string& owner, const std::string& name, std::string& type,
              std::string& error) {
  type.clear();
  db::Statement s;
  db::Status st = s.prepare(database,
                            "SELECT OBJECT_TYPE FROM ALL_OBJECTS WHERE OWNER = :1 AND OBJECT_NAME = :2 AND "
                            "OBJECT_TYPE IN ('PACKAGE', 'PROCEDURE', 'FUNCTION')");
  if (st) st = s.bind(1, db::Value(owner));
  if (st) st = s.bind(2, db::Value(name));
  if (st) st = s.execute();
  while (st && (st = s.fetch())) type = db::toText(s.value(1));
  // The fetch loop ends when a status is not good, also after a row was found, so running out of
  // rows is the normal end and has to be told apart from an error here.
  if (st.number == db::err::kNoDataFound) return true;
  error = st.render();
  return false;
}

}  // namespace

// Returns the name before the dot that precedes offset, or an empty string when there is none.
// Blanks around the dot are allowed: for "Pkg . f" with offset at f it gives PKG. Only the nearest
// qualifier counts, so "a.pkg.f" gives PKG too.
std::string qualifierBefore(std::string_view text, std::uint32_t offset) {
  if (offset > text.size()) return {};
  std::size_t at = offset;
  auto space = [&] {
    while (at > 0 && std::isspace(static_cast<unsigned char>(text[at - 1]))) --at;
  };
  space();
  if (at == 0 || text[at - 1] != '.') return {};
  --at;
  space();
  const std::size_t end = at;
  auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#'; };
  if (at > 0 && text[at - 1] == '"') {
    // A quoted name keeps its case. In "Ab".c with offset 5, close is 3 and the scan stops at 1,
    // just behind the opening quote, giving Ab. Reaching 0 means there is no opening quote.
    const std::size_t close = --at;
    while (at > 0 && text[at - 1] != '"') --at;
    if (at == 0) return {};
    return std::string(text.substr(at, close - at));
  }
  while (at > 0 && word(text[at - 1])) --at;
  return nls::toUpper(text.substr(at, end - at));
}

// Explains a failed reference to a member of a stored package, or returns an empty string when
// there is nothing to explain. The name is read from text at offset and looked up in made, the
// package's stored text.
std::string stubMemberNote(std::string_view text, std::uint32_t offset, std::string_view package,
                           std::string_view made) {
  if (qualifierBefore(text, offset) != nls::toUpper(package)) return {};
  std::size_t end = offset;
  while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_' ||
                               text[end] == '$' || text[end] == '#'))
    ++end;
  const std::string member = nls::toUpper(text.substr(offset, end - offset));
  if (member.empty()) return {};
  CompileOptions options;
  options.parseOnly = true;
  options.storedUnit = true;
  const CompileResult parsed = compileUnit({}, made, {}, options, nullptr);
  // A tree is enough for a note, so parse errors are not checked here, while makeStoredStub
  // refuses a text that has them.
  if (!parsed.tree) return {};
  for (const view::DeclView& d : view::describeTree(*parsed.tree).declarations) {
    if (nls::toUpper(d.name) != member) continue;
    std::string_view what;
    switch (d.kind) {
      case view::DeclKind::Variable: what = "a variable"; break;
      case view::DeclKind::Constant: what = "a constant"; break;
      case view::DeclKind::Cursor: what = "a cursor"; break;
      case view::DeclKind::Exception: what = "an exception"; break;
      // The first declaration of that name decides. Procedures, functions and other kinds get no
      // note.
      default: return {};
    }
    return member + " is " + std::string(what) + " of the stored package " + nls::toUpper(package) +
           ": client code reaches a stored package through its procedures and functions only";
  }
  return {};
}

bool readStubSource(db::Session& database, const std::string& owner, const std::string& name,
                    const std::string& type, std::string& made, std::string& status) {
  return readStoredUnit(database, owner, name, type, made, status);
}

// Returns the database's compile errors for a unit, one string each as line/position and text,
// such as "12/5 " followed by the message, in the database's own sequence. Reading stops at the
// first status that is not good, and what was gathered so far is returned.
std::vector<std::string> storedErrors(db::Session& database, const std::string& owner, const std::string& name,
                                      const std::string& type) {
  std::vector<std::string> out;
  db::Statement s;
  db::Status st = s.prepare(database,
                            "SELECT LINE, POSITION, TEXT FROM ALL_ERRORS WHERE OWNER = :1 AND NAME = :2 AND "
                            "TYPE = :3 ORDER BY SEQUENCE");
  if (st) st = s.bind(1, db::Value(owner));
  if (st) st = s.bind(2, db::Value(name));
  if (st) st = s.bind(3, db::Value(type));
  if (st) st = s.execute();
  while (st && (st = s.fetch()))
    out.push_back(db::toText(s.value(1)) + "/" + db::toText(s.value(2)) + " " + db::toText(s.value(3)));
  return out;
}

// Returns Made with out filled, NotFound when no such object exists, CannotPass when a standalone
// subprogram has a type outside the four kinds, and Failed when a lookup, the source or the parse
// fails. NotFound leaves error empty.
StubResult makeStoredStub(db::Session& database, RowDescriber* describer, std::string_view owner,
                          std::string_view name, StoredStub& out, std::string& error) {
  out = StoredStub{};
  error.clear();
  const std::string own = owner.empty() ? database.user() : std::string(owner);
  std::string type;
  // The spelling as given is tried before upper case, so a quoted mixed-case object wins over a
  // plain one. For scott and Emp the order is scott.Emp, scott.EMP, SCOTT.Emp, SCOTT.EMP, and the
  // first hit ends both loops.
  for (const std::string& o : {own, nls::toUpper(own)}) {
    for (const std::string& n : {std::string(name), nls::toUpper(name)}) {
      if (!findType(database, o, n, type, error)) return StubResult::Failed;
      if (!type.empty()) {
        out.owner = o;
        out.name = n;
        break;
      }
    }
    if (!type.empty()) break;
  }
  // A synonym naming a stored unit, as SQL reads it: the schema's own, else
  // (unqualified) a public one, chains followed to the unit.
  std::string synOwner, synName;
  if (type.empty() &&
      db::resolveSynonym(database, nls::toUpper(own), nls::toUpper(name), owner.empty(), synOwner, synName)) {
    // The synonym's target goes through findType again, because it may name something other than a
    // package, procedure or function; type then stays empty and the answer is NotFound.
    if (!findType(database, synOwner, synName, type, error)) return StubResult::Failed;
    out.owner = synOwner;
    out.name = synName;
  }
  if (type.empty()) return StubResult::NotFound;
  out.type = type;
  if (!readStubSource(database, out.owner, out.name, type, out.made, out.status)) {
    error = "the source of " + out.owner + "." + out.name + " cannot be read";
    return StubResult::Failed;
  }
  // A unit that is not VALID is returned without a stub: owner, name, type, source and status are
  // set, while spec and body stay empty. Callers must look at status before using the text.
  if (out.status != "VALID") return StubResult::Made;
  CompileOptions options;
  options.parseOnly = true;
  options.storedUnit = true;
  const CompileResult parsed = compileUnit({}, out.made, {}, options, nullptr);
  if (!parsed.tree || parsed.hasErrors()) {
    error = "the stored text of " + out.owner + "." + out.name + " does not parse";
    return StubResult::Failed;
  }
  // Must stay alive until the end of the function, since params holds pointers into it.
  const view::UnitView v = view::describeTree(*parsed.tree);
  const std::string prefix = sqlName(out.owner) + "." + sqlName(out.name);
  std::vector<Param> params;
  Kind result = Kind::None;
  if (type != "PACKAGE") {
    if (v.heading.empty()) {
      error = out.owner + "." + out.name + " is no " + type;
      return StubResult::Failed;
    }
    const view::DeclView& d = v.heading.front();
    if (std::string why = mapSubprogram(d, describer, params, result); !why.empty()) {
      error = why;
      // A standalone subprogram that cannot pass leaves nothing to write, so the whole request is
      // refused. In a package the same reason only drops the one member.
      return StubResult::CannotPass;
    }
    out.spec = body(d, prefix, params, result);
    return StubResult::Made;
  }
  const std::string stubName = sqlName(out.name);
  out.spec = "PACKAGE " + stubName + " IS\n";
  out.body = "PACKAGE BODY " + stubName + " IS\n";
  for (const view::DeclView& d : v.declarations) {
    // Variables, constants, cursors, types and the like get no place in the stub; stubMemberNote
    // is what explains some of them to the user.
    if (d.kind != view::DeclKind::Procedure && d.kind != view::DeclKind::Function) continue;
    if (std::string why = mapSubprogram(d, describer, params, result); !why.empty()) {
      // The member is recorded with its reason and the package goes on, so the result is Made even
      // if members were dropped.
      out.leftOut.push_back(d.name + ": " + why);
      continue;
    }
    out.spec += "  " + heading(d, params, result) + ";\n";
    // The call target is the full path, with the member in upper case and quoted only if it is not
    // plain, such as SCOTT.PKG.GET_X.
    out.body += body(d, prefix + "." + sqlName(nls::toUpper(d.name)), params, result);
  }
  out.spec += "END " + stubName + ";\n";
  out.body += "END " + stubName + ";\n";
  return StubResult::Made;
}

}  // namespace engine::dblink
