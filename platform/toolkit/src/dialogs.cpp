// Alerts and file dialogs from their layouts, run in nested modal loops.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "prefs/resource.h"
#include "session_impl.h"
#include "toolkit/session.h"

namespace toolkit {
namespace {

// The property of an alert that keeps its layout's message.
constexpr const char* kLayoutMessage = "qzLayoutMessage";

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The layout of that kind and name with only the allowed properties.
const prefs::Node* layout(const prefs::ResourceFile& file, std::string_view kind, std::string_view name,
                          std::string_view allowed, prefs::LoadError& error) {
  const prefs::Node* n = file.find(kind, name);
  if (!n) {
    error = prefs::LoadError{file.path(), 0, "no " + std::string(kind) + " named " + std::string(name)};
    return nullptr;
  }
  for (const auto& [prop, value] : n->properties())
    if (allowed.find(" " + prop + " ") == std::string_view::npos) {
      error = prefs::LoadError{file.path(), n->line(), "property " + prop + " does not apply to a " + std::string(kind)};
      return nullptr;
    }
  if (n->childCount()) {
    error = prefs::LoadError{file.path(), n->childAt(0).line(), "a " + std::string(kind) + " holds no children"};
    return nullptr;
  }
  return n;
}

}  // namespace

Window Session::instantiateAlert(const prefs::ResourceFile& file, std::string_view name, prefs::LoadError& error) {
  const prefs::Node* n = layout(file, "alert", name, " title message buttons kind suppress ", error);
  if (!n) return {};
  const std::string* kind = n->text("kind");
  QMessageBox::Icon icon = QMessageBox::Information;
  if (kind) {
    if (*kind == "question") icon = QMessageBox::Question;
    else if (*kind == "warning") icon = QMessageBox::Warning;
    else if (*kind == "error") icon = QMessageBox::Critical;
    else if (*kind != "info") {
      error = prefs::LoadError{file.path(), n->line(), "kind must be info, question, warning or error"};
      return {};
    }
  }
  QStringList labels = q(n->text("buttons") ? *n->text("buttons") : "&OK").split('|');
  if (labels.size() > 3 || labels.contains(QString())) {
    error = prefs::LoadError{file.path(), n->line(), "an alert has one to three buttons, none empty"};
    return {};
  }
  const QString message = n->text("message") ? q(*n->text("message")) : QString();
  auto* box = new QMessageBox(icon, n->text("title") ? q(*n->text("title")) : QString(), message);
  box->setObjectName(q(name));
  box->setAccessibleName(q(name));
  // The layout's message stands whenever a run gives none.
  box->setProperty(kLayoutMessage, message);
  QPushButton* last = nullptr;
  for (const QString& l : labels) {
    last = box->addButton(l, QMessageBox::ActionRole);
    last->setObjectName(QStringLiteral("button%1").arg(box->buttons().size()));
    if (!box->defaultButton()) box->setDefaultButton(last);
  }
  box->setEscapeButton(last);
  // An alert may carry a check box with which the user asks not to see it
  // again; its caller reads it after the run (the box named "suppress").
  if (const std::string* t = n->text("suppress")) {
    auto* check = new QCheckBox(q(*t));
    check->setObjectName(QStringLiteral("suppress"));
    box->setCheckBox(check);
  }
  return impl_->windowHandle(impl_->allocate(true, box, 0, 0, std::string(name)));
}

Status Session::runAlert(Window w, std::string_view message, int& button) {
  button = 0;
  Entry* e = impl_->window(w);
  if (!e) return Status::StaleHandle;
  auto* box = qobject_cast<QMessageBox*>(e->widget.data());
  if (!box) return Status::WrongKind;
  if (box->isVisible()) return Status::Busy;
  box->setText(message.empty() ? box->property(kLayoutMessage).toString() : q(message));
  if (QCheckBox* check = box->checkBox()) check->setChecked(false);
  // Shown again, a box starts from its default button, not from whichever
  // button the user focused the last time (Return would answer that one).
  if (QPushButton* first = box->defaultButton()) {
    box->setDefaultButton(first);
    first->setFocus();
  }
  box->exec();
  const QList<QAbstractButton*> buttons = box->buttons();
  for (QAbstractButton* b : buttons)
    if (box->clickedButton() == b) button = b->objectName().mid(6).toInt();
  if (button == 0) button = static_cast<int>(buttons.size());  // closed by the window system
  return Status::Ok;
}

Status Session::runAlert(const prefs::ResourceFile& file, std::string_view name, std::string_view message,
                         int& button, prefs::LoadError& error) {
  button = 0;
  const Window w = instantiateAlert(file, name, error);
  if (!w) return Status::LayoutError;
  const Status st = runAlert(w, message, button);
  destroy(w);
  return st;
}

Window Session::instantiateFileDialog(const prefs::ResourceFile& file, std::string_view name,
                                      prefs::LoadError& error) {
  const prefs::Node* n = layout(file, "filedlg", name, " title mode filters ", error);
  if (!n) return {};
  const std::string* mode = n->text("mode");
  if (mode && *mode != "open" && *mode != "save") {
    error = prefs::LoadError{file.path(), n->line(), "mode must be open or save"};
    return {};
  }
  auto* dlg = new QFileDialog(nullptr, n->text("title") ? q(*n->text("title")) : QString());
  dlg->setObjectName(q(name));
  // Our own dialog, so it looks and is driven the same everywhere (also offscreen).
  dlg->setOption(QFileDialog::DontUseNativeDialog);
  const bool save = mode && *mode == "save";
  dlg->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dlg->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (const std::string* f = n->text("filters")) dlg->setNameFilters(q(*f).split('|'));
  return impl_->windowHandle(impl_->allocate(true, dlg, 0, 0, std::string(name)));
}

Status Session::runFileDialog(Window w, std::string& path) {
  path.clear();
  Entry* e = impl_->window(w);
  if (!e) return Status::StaleHandle;
  auto* dlg = qobject_cast<QFileDialog*>(e->widget.data());
  if (!dlg) return Status::WrongKind;
  if (dlg->isVisible()) return Status::Busy;
  // A reused dialog stays in the folder of its last run, with no name chosen.
  dlg->selectFile(QString());
  const int answer = dlg->exec();
  // A completion list still up would outlive the dialog on screen and take
  // the next key and click meant for the window below.
  for (QCompleter* c : dlg->findChildren<QCompleter*>())
    if (c->popup() && c->popup()->isVisible()) c->popup()->hide();
  if (answer != QDialog::Accepted || dlg->selectedFiles().isEmpty()) return Status::Cancelled;
  path = dlg->selectedFiles().front().toStdString();
  return Status::Ok;
}

Status Session::runFileDialog(const prefs::ResourceFile& file, std::string_view name, std::string& path,
                              prefs::LoadError& error) {
  path.clear();
  const Window w = instantiateFileDialog(file, name, error);
  if (!w) return Status::LayoutError;
  const Status st = runFileDialog(w, path);
  destroy(w);
  return st;
}

}  // namespace toolkit
