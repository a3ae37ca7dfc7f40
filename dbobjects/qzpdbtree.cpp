// The model as an indented text, every list opened (and so read from the dictionary when it was not): an owner.
#include "dbobjects/qzpdbtree.h"

#include "common/env.h"

#include "dbobjects/qzjpk.h"
#include "dbobjects/qzpdb.h"
#include "foundation/qzpcx.h"
#include "dbobjects/qzpdblabel.h"
#include "dbobjects/qzpow.h"
#include "dbobjects/qzpowsync.h"

namespace qz {

namespace {

// Prints the database model as indented text, pulling each list in through the sync calls as it
// goes, so a print may run dictionary reads and fill the model. qzpdbtree reads the owner list
// first and hands each chosen owner to one Printer, which walks units, tables, views, types and,
// where the session has Java, Java sources and packages. Sync results pass through ok(), which
// remembers the first failure and lets the walk go on; failed() gives that code back at the end.
// Text is appended to the caller's string, so what it held before stays.
class Printer {
 public:
  Printer(common::Env& env, std::string& out) : env_(env), out_(out) {}

  // Depth 2 puts four blanks before the text. The cast would turn a negative depth into a huge
  // length, so callers must pass zero or more.
  void line(int depth, const std::string& text) { out_ += std::string(static_cast<std::size_t>(depth) * 2, ' ') + text + "\n"; }
  // Keeps the first failure; the rest of the tree still prints.
  bool ok(common::MsgCode rc) {
    if (rc && !failed_) failed_ = rc;
    // Answers for this call alone: after an earlier failure a good call still gives true, and its
    // part is printed.
    return rc == 0;
  }
  common::MsgCode failed() const { return failed_; }
  static qzpcx& cx(qzpow& ow) { return *ow.db->session; }

  void owner(qzpow& ow) {
    line(0, qzpdblabel(ow));
    line(1, "Stored units");
    if (ok(qzpowssync(env_, ow))) {
      for (qzpso& u : ow.units) {
        // The list brought each state; only an invalid unit has errors to read.
        if (!ok(qzpsoattrs(env_, ow, u, kQzpsoStatus))) continue;
        const bool invalid = u.state == 2;
        // A unit whose errors can't be read is left out whole, because its label is printed after
        // this check.
        if (invalid && !ok(qzpsoattrs(env_, ow, u, kQzpsoErrors))) continue;
        line(2, qzpsolabel(env_, cx(ow), u));
        if (invalid)
          for (const qzpmsg& m : u.errors) line(3, qzpdblabel(m));
      }
    }
    tables(ow, false);
    tables(ow, true);
    line(1, "Types");
    if (ok(qzpowysync(env_, ow))) {
      for (qzpso& t : ow.types) {
        line(2, qzptylabel(env_, ow, t));
        // Kind 3 is an object type; a VARRAY (4) or nested table (8) prints just its label.
        if (t.typeKind != 3) continue;
        // One call reads both groups, so a failure in either drops both headings for this type.
        if (!ok(qzptyattrs(env_, ow, t, kQzptyAttributes | kQzptyMethods))) continue;
        line(3, "Attributes");
        for (const qzpat& a : t.attributes) line(4, qzpatlabel(env_, ow, a));
        line(3, "Methods");
        for (const qzptm& m : t.methods) line(4, qzptmlabel(m));
      }
    }
    // Java, when the database has it.
    if (!ow.db->session || !ow.db->session->javaPresent) return;
    line(1, "Java sources");
    if (ok(qzpowjssync(env_, ow)))
      for (const qzpso& u : ow.javaSources) line(2, qzpsolabel(env_, cx(ow), u));
    line(1, "Java classes");
    package(ow, qzpowjroot(ow), 2);
  }

 private:
  void tables(qzpow& ow, bool view) {
    line(1, view ? "Views" : "Tables");
    if (!ok(view ? qzpowvsync(env_, ow) : qzpowtsync(env_, ow))) return;
    // Both arms are lvalues of one type, so t is the model's own record and what the syncs below
    // read stays in it.
    for (qzpta& t : view ? ow.views : ow.tables) {
      line(2, qzptalabel(t, ow.name));
      line(3, "Columns");
      if (ok(qzptacsync(env_, ow, t, view)))
        for (const qzpcol& c : t.columns) line(4, qzpcolabel(env_, ow, c));
      line(3, "Triggers");
      if (!ok(qzptatsync(env_, ow, t, view))) continue;
      for (qzptr& tr : t.triggers) {
        // The definition brings the status the label shows.
        const bool defined = ok(qzptrdefine(env_, ow, t, tr));
        line(4, qzptrlabel(env_, ow, tr));
        if (ok(qzptrmsync(env_, ow, tr)))
          for (const qzpmsg& m : tr.messages) line(5, qzpdblabel(m));
        // Tested after the messages, which have their own read and don't need the definition.
        if (!defined) continue;
        if (!tr.columns.empty()) {
          std::string of = "OF";
          for (const std::string& c : tr.columns) of += " " + c;
          line(5, of);
        }
        if (!tr.condition.empty()) line(5, "WHEN " + tr.condition);
      }
    }
  }

  // Sub-packages first, then the classes, each class with its supers,
  // fields and methods.
  void package(qzpow& ow, qzjpk& p, int depth) {
    if (ok(qzjpkspsync(env_, ow, p)))
      for (auto& sub : p.packages) {
        // Shows the short name: package a/b prints as b/ one level below a/.
        line(depth, sub->name + "/");
        package(ow, *sub, depth + 1);
      }
    if (!ok(qzjpkjpsync(env_, ow, p))) return;
    for (qzpso& c : p.classes) {
      line(depth, qzpdbjclasslabel(env_, cx(ow), c));
      // For a class that is not valid, qzpsoattrs marks these groups read without a query, so the
      // two headings print with nothing below them.
      if (!ok(qzpsoattrs(env_, ow, c, kQzpsoSupers | kQzpsoFields | kQzpsoJavaMethods))) continue;
      if (!c.java().superclass.empty()) line(depth + 1, "extends " + c.java().superclass);
      for (const std::string& i : c.java().interfaces) line(depth + 1, "implements " + i);
      line(depth + 1, "Fields");
      for (const qzjrf& f : c.java().fields) line(depth + 2, qzpdblabel(f));
      line(depth + 1, "Methods");
      for (const qzjrm& m : c.java().javaMethods) line(depth + 2, qzpdblabel(m));
    }
  }

  common::Env& env_;
  std::string& out_;
  common::MsgCode failed_ = 0;
};

}  // namespace

common::MsgCode qzpdbtree(common::Env& env, qzpdb& db, std::optional<std::string_view> owner, std::string& out) {
  if (common::MsgCode rc = qzpdbosync(env, db)) return rc;
  Printer p(env, out);
  bool shown = false;
  for (auto& ow : db.owners) {
    if (owner && ow->name != *owner) continue;
    p.owner(*ow);
    shown = true;
  }
  // Without a name given, an empty model prints nothing and is no error.
  if (owner && !shown) {
    env.errors().push(kQzpowNoOwner, {*owner});
    return kQzpowNoOwner;
  }
  return p.failed();
}

}  // namespace qz
