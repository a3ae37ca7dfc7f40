// The Java importer window.
#include "dialogs/qzuji.h"

#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QTreeView>

#include "common/env.h"
#include "packages/qzpbujava.h"
#include "dialogs/qzujn.h"
#include "dialogs/qzujo.h"
#include "foundation/qzpcxsvc.h"
#include "foundation/qzpst.h"
#include "foundation/qzpsu.h"
#include "foundation/qzxst.h"
#include "javaui/qzuji.h"
#include "javaui/qzujo.h"
#include "javaui/sqzji.h"
#include "toolkit/controls.h"
#include "ui/qzucx.h"
#include "units/qzpns.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"

namespace dialogs {

namespace tc = toolkit::controls;
using java::JType;
using java::JValue;
using java::Ref;

// Turns a choice of Java classes, picked in a tree or typed into a field, into program units.
// open() loads the window and runs build() once, then sets the target at each call. A tree
// selection reaches classes_ through requestRefresh(), a deferred update and refresh(); typing
// sets fieldEdited_ instead, and the names are split out of the field when import() runs. import()
// asks Java for each package's texts, creates the units and compiles them, reporting through the
// messages view. The target namespace is observed, so its deletion is noticed before the next
// import.
const ModuleInfo JavaImporterWindow::kInfo{"qzuji", 10, -1, JavaImporterWindow::kClose, -1};

namespace {

constexpr const char* kTreeClass = "quorin/tbz/javaImporter/JCTree";
constexpr const char* kImporterClass = "quorin/tbz/javaImporter/JavaToHALVEC";
constexpr const char* kPackageClass = "quorin/tbz/javaImporter/HALVECPackage";

// The suppression of the replacement question, taken back however the
// import ends.
class Suppression {
 public:
  Suppression(common::Env& env, qz::qzpcx& cx) : env_(env), cx_(cx) {}
  ~Suppression() {
    if (on_) qz::qzpsuunsuppress(env_, cx_, 0, qz::kQzppuAskRemove);
  }
  Suppression(const Suppression&) = delete;
  Suppression& operator=(const Suppression&) = delete;
  common::MsgCode add() {
    if (common::MsgCode rc = qz::qzpsusuppress(env_, cx_, 0, qz::kQzppuAskRemove)) return rc;
    // Set only after the suppression succeeded, so the destructor takes back nothing that was not
    // added.
    on_ = true;
    return 0;
  }

 private:
  common::Env& env_;
  qz::qzpcx& cx_;
  bool on_ = false;
};

}  // namespace

// Takes the window off the target's observers, which hold a raw pointer to it. After freed() has
// run, target_ is null already and this does nothing more.
JavaImporterWindow::~JavaImporterWindow() { setTarget(nullptr); }

JavaImporterWindow* JavaImporterWindow::open(ui::UiContext& ui, qz::qzpns* target) {
  auto* w = findModule<JavaImporterWindow>(ui);
  if (!w) {
    w = static_cast<JavaImporterWindow*>(load(ui, kInfo.name, &make<JavaImporterWindow>, nullptr));
    if (!w) return nullptr;
    // A window whose build failed is destroyed, so the next open() does not find it half made but
    // loads and builds again.
    if (w->build()) {
      w->destroy();
      return nullptr;
    }
  }
  w->setTarget(target);
  if (w->show()) return nullptr;
  return w;
}

// Runs after load() rather than in the constructor, because weak_from_this() is empty until a
// shared pointer owns the window. The outline comes first, as the Java tree is built into it.
// Missing Java or a missing tree class fails the build.
common::MsgCode JavaImporterWindow::build() {
  // The help button is not offered: it leaves the layout.
  if (toolkit::Control help = control(kHelp)) status(session().setViewShown(help, false));
  toolkit::Status st = toolkit::Status::Ok;
  tree_ = outline::Outline::create(session(), control(kTree), st);
  if (!tree_) return status(st);
  // Every change of the selection, deselection included, asks for one
  // refresh of the class list.
  if (auto* view = qobject_cast<QTreeView*>(session().widget(control(kTree))))
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, view,
                     [weak = weak_from_this()] {
                       // The connection holds a weak pointer, so it does not keep the window
                       // alive, and a change that comes after the window is gone does nothing.
                       if (auto self = std::static_pointer_cast<JavaImporterWindow>(weak.lock()))
                         self->requestRefresh();
                     });

  common::Env& env = owner().env();
  if (int s = helper_.start()) {
    qz::sqzjireport(env, s);
    // Pushed after the helper's own report, so both are pending and the code returned is the later
    // one.
    env.errors().push(kJiNoVm);
    return kJiNoVm;
  }
  // The packages the importer writes call Java through QNT_JAVA and JNI:
  // with Java running, the session gets them (start-up does not pay).
  if (common::MsgCode rc = qz::qzpbujavaregister(env, owner().cx())) return rc;
  Ref treeClass;
  if (helper_.findClass(kTreeClass, treeClass) || !treeClass) {
    env.errors().push(kJiNoClass, {kTreeClass});
    return kJiNoClass;
  }
  Ref tree;
  JValue root = JValue::result(JType::Object, kJnNodeClass);
  outline::Node rootNode;
  // Qt stacks override cursors, so this needs the one restore below; a return added between the
  // two would leave the wait cursor on.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // A tree that Java cannot give leaves the tree empty, and a walk that
  // failed leaves its error pending; the window opens either way.
  if (!helper_.newObject(treeClass, {}, tree) && tree && !helper_.call(treeClass, tree, "getRoot", {}, root) &&
      root.object && !javaTreeBuild(env, helper_, *tree_, root.object, rootNode) && rootNode)
    status(tree_->setRoot(rootNode));
  QGuiApplication::restoreOverrideCursor();
  return 0;
}

// Import starts disabled; a refresh that finds a class, or typing in the field, enables it.
void JavaImporterWindow::prepare() {
  if (toolkit::Control m = messagesView()) tc::setText(session(), m, "");
  if (toolkit::Control f = control(kClassField)) tc::focusSelect(session(), f);
  setImportEnabled(false);
}

common::MsgCode JavaImporterWindow::cancel() {
  if (!isOpen()) return 0;
  // Cleared before the window closes, so the next opening does not take old field text for newly
  // typed names.
  fieldEdited_ = false;
  deselectAll();
  setTarget(nullptr);
  return close();
}

// The old registration is removed before the new one is added, so setting the same namespace again
// leaves one registration. A new target, null included, also clears the record of a deleted one
// and allows imports again.
void JavaImporterWindow::setTarget(qz::qzpns* target) {
  targetGone_.clear();
  if (target_) target_->observers.remove(this);
  target_ = target;
  if (target_) target_->observers.add(qz::kQzpnsEvDestroy, &onTarget, this);
}

common::MsgCode JavaImporterWindow::onTarget(common::Env& env, void* data, std::uint32_t, void* sender, void*) {
  auto* w = static_cast<JavaImporterWindow*>(data);
  if (sender != w->target_) return 0;
  // The path is read while the namespace can still be reached; import() names it in its refusal.
  // After this target_ is null, so without targetGone_ the import would go to the default
  // namespace.
  w->targetGone_ = qz::qzpnspath(env, *w->target_);
  w->target_->observers.remove(w);
  w->target_ = nullptr;
  return 0;
}

void JavaImporterWindow::freed() {
  setTarget(nullptr);
  // The nodes release their Java references with the tree.
  tree_.reset();
  // Comes after the tree is released, because the nodes hold references into the Java VM that the
  // helper runs.
  helper_.stop();
}

toolkit::Control JavaImporterWindow::messagesView() const { return session().findView(window(), "messages"); }

std::string JavaImporterWindow::messages() const {
  std::string out;
  if (toolkit::Control m = messagesView()) tc::text(session(), m, out);
  return out;
}

void JavaImporterWindow::setImportEnabled(bool on) {
  if (toolkit::Control c = control(kImport)) status(session().setSensitive(c, on));
}

// Appends by reading the whole text and setting it again with the new line at the end. No line
// break is added here, so one has to be part of the message text. When the message cannot be found
// or formatted, nothing is written.
void JavaImporterWindow::status(int number, std::string_view arg) {
  common::Env& env = owner().env();
  std::string format, line;
  const std::string_view args[] = {arg};
  if (qz::qzpstfind(env, owner().cx(), 0, common::msgcode("qzuji", static_cast<unsigned>(number)), format, 127) ||
      qz::qzxstprintf(env, line, 256, format, args, {}))
    return;
  const toolkit::Control m = messagesView();
  std::string text;
  if (!m || tc::text(session(), m, text) != toolkit::Status::Ok) return;
  tc::setText(session(), m, text + line);
}

void JavaImporterWindow::deselectAll() {
  if (!tree_) return;
  // The select() call below raises the same selection signal as the developer's clicks; the flag
  // makes requestRefresh() ignore it.
  deselecting_ = true;
  tree_->select({}, false, true);
  deselecting_ = false;
}

void JavaImporterWindow::requestRefresh() {
  // A burst of ten selection changes posts one update: the first sets the flag, and the others
  // return here until refresh() clears it.
  if (refreshRequested_ || deselecting_) return;
  refreshRequested_ = true;
  status(session().requestUpdate(session().rootView(window())));
}

void JavaImporterWindow::clearList() {
  classes_.clear();
  // Text the developer typed stays; only text that came from the tree is cleared.
  if (!fieldEdited_) setText(kClassField, "");
  if (toolkit::Control m = messagesView()) tc::setText(session(), m, "");
}

// Keeps list and field parallel: adding a/B and then c/D to an empty field gives two entries in
// classes_ and "a/B;c/D" in the field.
void JavaImporterWindow::addPath(const std::string& path) {
  classes_.push_back(path);
  std::string field = text(kClassField);
  if (!field.empty()) field += ';';
  setText(kClassField, field + path);
}

void JavaImporterWindow::refresh() {
  // Cleared first, so a selection change made from here on can ask for another refresh.
  refreshRequested_ = false;
  clearList();
  if (tree_) {
    const std::vector<outline::Node> selected = tree_->selection();
    for (outline::Node n : selected)
      if (std::optional<std::string> path = javaClassPath(helper_, *tree_, n)) addPath(*path);
    if (!selected.empty()) fieldEdited_ = false;
  }
  // The root and packages have no class path, so a selection of packages alone leaves the list
  // empty and Import disabled.
  setImportEnabled(!classes_.empty());
}

void JavaImporterWindow::button(int index) {
  if (index == kImport) import();
  if (index == kOptions) ImportOptionsDialog::open(owner());
}

void JavaImporterWindow::other(toolkit::Event& e) {
  using toolkit::EventCode;
  if (e.code == EventCode::DeferredUpdate) {
    refresh();
  } else if (e.code == EventCode::FieldEdited && e.view == control(kClassField) && !fieldEdited_) {
    // Typing takes over from the tree: the field keeps its text.
    fieldEdited_ = true;
    // fieldEdited_ has to be set by now, or clearList() would wipe what was just typed. Later
    // keystrokes do not come here, as the flag is already on.
    deselectAll();
    clearList();
    setImportEnabled(true);
  }
}

// Works through the names one at a time. A Java exception is written to the messages and the loop
// goes on; a missing class, another helper failure or a unit creation error returns at once, and
// units made by then stay.
common::MsgCode JavaImporterWindow::import() {
  common::Env& env = owner().env();
  qz::qzpcx& cx = owner().cx();
  std::uint16_t options = 0;
  if (!targetGone_.empty()) {
    env.errors().push(kJiTargetGone, {targetGone_});
    return kJiTargetGone;
  }
  if (common::MsgCode rc = ImportOptionsDialog::retrieve(owner(), options)) return rc;
  // Lives to the end of the function, so the question comes back on every return below.
  Suppression replace(env, cx);
  if (options & qz::kQzujoReplace)
    if (common::MsgCode rc = replace.add()) return rc;
  // Typed names move into classes_ and the flag is cleared, so a second import of an unchanged
  // field reuses the list rather than adding the names twice.
  if (fieldEdited_) {
    for (std::string& name : qz::qzujisplit(text(kClassField))) classes_.push_back(std::move(name));
    fieldEdited_ = false;
  }
  // The loop runs over a copy, so a refresh that rewrites classes_ meanwhile cannot invalidate it.
  const std::vector<std::string> names = classes_;
  for (const std::string& name : names) {
    status(1, name);
    Ref importer, pkgClass;
    if (helper_.findClass(kImporterClass, importer) || !importer) {
      env.errors().push(kJiNoClass, {kImporterClass});
      return kJiNoClass;
    }
    // An empty name goes to Java as null.
    const JValue args[] = {name.empty() ? JValue::obj("java/lang/String") : JValue::str(name),
                           JValue::num(options)};
    JValue pkg = JValue::result(JType::Object, kPackageClass);
    const int s = helper_.call(importer, {}, "importPackage", args, pkg);
    if (s == java::kException) {
      status(3, java::Helper::takeException());
      continue;
    }
    if (s) return qz::sqzjireport(env, s);
    if (!pkg.object) continue;
    if (helper_.findClass(kPackageClass, pkgClass) || !pkgClass) {
      env.errors().push(kJiNoClass, {kPackageClass});
      return kJiNoClass;
    }
    // The order matters below: index 0 is the name used in the messages, 1 the specification and 2
    // the body, which is why the creation loop starts at 1.
    JValue texts[3] = {JValue::result(JType::Text), JValue::result(JType::Text), JValue::result(JType::Text)};
    const char* getters[3] = {"getName", "getSpec", "getBody"};
    for (int i = 0; i < 3; ++i)
      if (int g = helper_.call(pkgClass, pkg.object, getters[i], {}, texts[i])) return qz::sqzjireport(env, g);
    bool made = false;
    std::vector<qz::qzppu*> units;
    // One question for the package: its specification and body are
    // replaced, or kept, together.
    qz::qzpcxoneanswer once(cx);
    for (int i = 1; i < 3; ++i) {
      qz::qzppuattrs a;
      a.words(qz::pa::kSource | qz::pa::kSourceLength | qz::pa::kKind, target_ ? qz::pb::kNamespace : 0u);
      // Points into texts, which has to outlive the creation call.
      a.source.text = texts[i].text.c_str();
      a.source.length = texts[i].text.size();
      a.kind = i == 1 ? qz::kQzppuPackageSpec : qz::kQzppuPackageBody;
      a.ns = target_;
      // A null unit can mean a declined question or an error; a grown error count tells them
      // apart, even when older errors are pending.
      const int before = env.errors().count();
      if (qz::qzppu* u = qz::qzppucreate(env, cx, a)) {
        made = true;
        units.push_back(u);
      } else if (env.errors().count() > before) {
        // A declined replacement skips the unit; an error stops the import.
        return env.errors().last();
      }
    }
    // Compiled at once, so the package can be called straight away. A
    // package that does not compile is told in the messages, with the
    // units' own messages: the compile's errors are no failure of the import.
    bool compiled = true;
    {
      common::ErrorFrame quiet(env.errors());
      // The compile stands left of &&, so the body is still compiled after the specification
      // failed, and one failure keeps compiled false.
      for (qz::qzppu* u : units) compiled = qz::qzppucompile(env, *u) == qz::kQzppuCompileOk && compiled;
    }
    if (made) status(compiled ? 2 : 4, texts[0].text);
    else status(5, texts[0].text);
  }
  return 0;
}

}  // namespace dialogs
