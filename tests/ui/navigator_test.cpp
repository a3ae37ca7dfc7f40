// The object navigator in the interpreter window's navigator pane, driven
// as a user drives it: node events as the outline sends them for keys,
// menus and drops, units typed at the prompt, commands echoed there.
// The engine's headers come before Qt's: they have members named like Qt's
// keyword macros.
#include "units/qzppu.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "fixture.h"
#include "foundation/qzpcx.h"
#include "navigator/qzoclip.h"
#include "navigator/qzonav.h"
#include "toolkit/clipboard.h"
#include "units/qzpep.h"
#include "units/qzpns.h"
#include "units/qzppulookup.h"

using namespace uitest;
using outline::Node;
using outline::NodeEvent;
using outline::Relation;

namespace {

struct Navigator : Ide {
  void SetUp() override {
    Ide::SetUp();
    ASSERT_TRUE(win->navigator()) << ui->errorAlertText();
    ui->confirmHook = [this](common::MsgCode, std::string_view text, int) {
      asked.emplace_back(text);
      return answer;
    };
  }
  outline::Outline& o() { return win->navigator()->outline(); }
  // A node's label: a heading's title, else its own label.
  std::string label(Node n) {
    outline::NodeDisplay d;
    if (o().nodeDisplay(n, d) != outline::Status::Ok) return "<stale>";
    if (d.heading) return o().nodeClass(o().classOf(n))->title;
    return d.label;
  }
  std::vector<std::string> labels(Node parent) {
    std::vector<std::string> out;
    for (Node c = o().next(parent, Relation::FirstChild); c; c = o().next(c, Relation::After)) out.push_back(label(c));
    return out;
  }
  Node child(Node parent, std::string_view l) {
    for (Node c = o().next(parent, Relation::FirstChild); c; c = o().next(c, Relation::After))
      if (label(c) == l) return c;
    ADD_FAILURE() << "no child " << l << " below " << label(parent);
    return {};
  }
  Node units() { return child(win->navigator()->root(), "Program Units"); }
  // An event as the outline sends it to one node.
  outline::NodeEventRecord send(Node n, NodeEvent code, std::vector<Node> nodes = {}, Node target = {}) {
    outline::NodeEventRecord e;
    e.code = code;
    e.node = n;
    e.nodes = std::move(nodes);
    e.target = target;
    o().send(n, e);
    return e;
  }
  void expand(Node n) { send(n, NodeEvent::Expand); }
  qz::qzppu* unit(const char* name, std::uint32_t kinds = qz::kQzppuAnyKind) {
    return qz::qzppufind(ui->env(), *host->cx, name, kinds);
  }
  std::vector<std::string> asked;
  int answer = 1;
};

TEST_F(Navigator, ProgramUnitsFollowTheSessionSortedWithSpecificationAndReferences) {
  type({"PROCEDURE zeta IS BEGIN NULL; END;", "PROCEDURE alpha IS BEGIN zeta; END;",
        "PACKAGE pk IS\n  FUNCTION f (a IN NUMBER) RETURN NUMBER;\n  PROCEDURE p;\nEND;"});
  EXPECT_EQ(labels(units()), (std::vector<std::string>{"ALPHA", "PK", "ZETA"}));
  // A compiled package: Specification (its subprograms by the formatter),
  // References, and no Referenced By while nothing uses it.
  Node pk = child(units(), "PK");
  ASSERT_TRUE(unit("PK")->is(qz::kQzppuCompiled));
  EXPECT_EQ(labels(pk), (std::vector<std::string>{"Specification", "References"}));
  Node spec = child(pk, "Specification");
  expand(spec);
  EXPECT_EQ(labels(spec), (std::vector<std::string>{"f (a IN NUMBER) RETURN NUMBER;", "p;"}));
  expand(spec);  // a second expand builds nothing more
  EXPECT_EQ(labels(spec).size(), 2u);
  // ZETA is used by ALPHA; ALPHA references ZETA.
  Node zeta = child(units(), "ZETA");
  Node by = child(zeta, "Referenced By");
  expand(by);
  EXPECT_EQ(labels(by), std::vector<std::string>{"ALPHA"});
  Node refs = child(child(units(), "ALPHA"), "References");
  expand(refs);
  EXPECT_EQ(labels(refs), std::vector<std::string>{"ZETA (Procedure)"});
  // A unit typed later goes to its sorted place.
  type({"PROCEDURE beta IS BEGIN NULL; END;"});
  EXPECT_EQ(labels(units()), (std::vector<std::string>{"ALPHA", "BETA", "PK", "ZETA"}));
  shot("navigator_units");

  // Delete asks first; no keeps the unit, yes runs DELETE at the prompt.
  answer = 0;
  send(child(units(), "BETA"), NodeEvent::Delete);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("BETA"), std::string::npos);
  EXPECT_TRUE(unit("BETA"));
  answer = 1;
  send(child(units(), "BETA"), NodeEvent::Delete);
  EXPECT_FALSE(unit("BETA"));
  EXPECT_NE(pane().find(".DELETE PROCEDURE BETA"), std::string::npos) << pane();
  EXPECT_EQ(labels(units()), (std::vector<std::string>{"ALPHA", "PK", "ZETA"}));
}

TEST_F(Navigator, CompileFromTheTreeAddsTheHeadingsAndHostileNamesAreQuoted) {
  type({"PROCEDURE \"odd name\" IS BEGIN NULL; END;"});
  Node odd = child(units(), "odd name");
  // Compile all runs COMPILE with the name quoted.
  send(odd, NodeEvent::CompileAll);
  EXPECT_NE(pane().find(".COMPILE PROCEDURE \"odd name\""), std::string::npos) << pane();
  EXPECT_EQ(labels(odd), (std::vector<std::string>{"Specification", "References"}));
}

TEST_F(Navigator, CutAndPasteCarryTheStoredFormsInClipboardOrder) {
  type({"PROCEDURE one IS BEGIN NULL; END;", "PROCEDURE two IS BEGIN NULL; END;",
        "PROCEDURE three IS BEGIN NULL; END;"});
  std::vector<Node> picked = {child(units(), "TWO"), child(units(), "ONE"), child(units(), "THREE")};
  std::vector<std::string> forms;
  for (const char* n : {"TWO", "ONE", "THREE"}) {
    auto bytes = qz::qzpepencode(ui->env(), *unit(n), {nav::kClipMaskA, nav::kClipMaskB, 0});
    ASSERT_TRUE(bytes);
    forms.emplace_back(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  }
  send(picked[0], NodeEvent::Copy, picked);
  // The item: kind, count, then each length-prefixed form, little-endian.
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(data && data->hasFormat(QString::fromLatin1(toolkit::clip::kMimeType.data())));
  const QByteArray raw = data->data(QString::fromLatin1(toolkit::clip::kMimeType.data()));
  std::string want;
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) want.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  put32(nav::kClipUnits);
  put32(3);
  for (const std::string& f : forms) {
    put32(static_cast<std::uint32_t>(f.size()));
    want += f;
  }
  EXPECT_EQ(std::string(raw.constData(), static_cast<std::size_t>(raw.size())), want);

  // Cut the three, paste them back: made in clipboard order.
  answer = 1;
  send(picked[0], NodeEvent::Cut, picked);
  EXPECT_EQ(labels(units()), std::vector<std::string>{});
  std::vector<qz::qzppu*> made;
  host->cx->observers->add(
      qz::kQzpcxEvNewUnit,
      [](common::Env&, void* d, std::uint32_t, void* s, void*) -> common::MsgCode {
        static_cast<std::vector<qz::qzppu*>*>(d)->push_back(static_cast<qz::qzppu*>(s));
        return 0;
      },
      &made);
  send(units(), NodeEvent::Paste);
  host->cx->observers->remove(&made);
  EXPECT_EQ(labels(units()), (std::vector<std::string>{"ONE", "THREE", "TWO"}));
  std::vector<std::string> order;
  for (qz::qzppu* u : made) order.push_back(qz::qzppugname(ui->env(), *host->cx, *u).value_or(""));
  EXPECT_EQ(order, (std::vector<std::string>{"TWO", "ONE", "THREE"}));
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

TEST_F(Navigator, DamagedOrForeignClipboardItemsMakeNothing) {
  auto setRaw = [](std::string bytes) {
    auto* d = new QMimeData;
    d->setData(QString::fromLatin1(toolkit::clip::kMimeType.data()), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    QGuiApplication::clipboard()->setMimeData(d);
  };
  const std::size_t before = host->cx->rootNamespace->units.count();
  // Nothing of ours, another kind: pasting says nothing.
  QGuiApplication::clipboard()->setText("plain text");
  send(units(), NodeEvent::Paste);
  setRaw(std::string("\1\0\0\0\0\0\0\0", 8));
  send(units(), NodeEvent::Paste);
  EXPECT_TRUE(alerts.empty());
  // Our kind with a record that is not a stored form, a short record: a
  // clear error and no unit.
  std::string item;
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) item.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  put32(nav::kClipUnits);
  put32(1);
  put32(5);
  item += "junk!";
  setRaw(item);
  send(units(), NodeEvent::Paste);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("damaged"), std::string::npos) << alerts[0];
  setRaw(item.substr(0, item.size() - 2));
  send(units(), NodeEvent::Paste);
  EXPECT_EQ(alerts.size(), 2u);
  EXPECT_EQ(host->cx->rootNamespace->units.count(), before);
}

}  // namespace
