// Alerts and file dialogs from their layouts, run in nested modal loops.
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "prefs/resource.h"
#include "toolkit/session.h"

namespace toolkit {
namespace {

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

Status Session::runAlert(const prefs::ResourceFile& file, std::string_view name, std::string_view message,
                         int& button, prefs::LoadError& error) {
  button = 0;
  const prefs::Node* n = layout(file, "alert", name, " title message buttons kind ", error);
  if (!n) return Status::LayoutError;
  const std::string* kind = n->text("kind");
  QMessageBox::Icon icon = QMessageBox::Information;
  if (kind) {
    if (*kind == "question") icon = QMessageBox::Question;
    else if (*kind == "warning") icon = QMessageBox::Warning;
    else if (*kind == "error") icon = QMessageBox::Critical;
    else if (*kind != "info") {
      error = prefs::LoadError{file.path(), n->line(), "kind must be info, question, warning or error"};
      return Status::LayoutError;
    }
  }
  QStringList labels = q(n->text("buttons") ? *n->text("buttons") : "&OK").split('|');
  if (labels.size() > 3 || labels.contains(QString())) {
    error = prefs::LoadError{file.path(), n->line(), "an alert has one to three buttons, none empty"};
    return Status::LayoutError;
  }
  QMessageBox box(icon, n->text("title") ? q(*n->text("title")) : QString(),
                  message.empty() ? q(n->text("message") ? *n->text("message") : "") : q(message));
  box.setObjectName(q(name));
  box.setAccessibleName(q(name));
  std::vector<QPushButton*> buttons;
  for (const QString& l : labels) {
    QPushButton* b = box.addButton(l, QMessageBox::ActionRole);
    b->setObjectName(QStringLiteral("button%1").arg(buttons.size() + 1));
    buttons.push_back(b);
  }
  box.setDefaultButton(buttons.front());
  box.setEscapeButton(buttons.back());
  box.exec();
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) button = static_cast<int>(i + 1);
  if (button == 0) button = static_cast<int>(buttons.size());  // closed by the window system
  return Status::Ok;
}

Status Session::runFileDialog(const prefs::ResourceFile& file, std::string_view name, std::string& path,
                              prefs::LoadError& error) {
  path.clear();
  const prefs::Node* n = layout(file, "filedlg", name, " title mode filters ", error);
  if (!n) return Status::LayoutError;
  const std::string* mode = n->text("mode");
  if (mode && *mode != "open" && *mode != "save") {
    error = prefs::LoadError{file.path(), n->line(), "mode must be open or save"};
    return Status::LayoutError;
  }
  QFileDialog dlg(nullptr, n->text("title") ? q(*n->text("title")) : QString());
  dlg.setObjectName(q(name));
  // Our own dialog, so it looks and is driven the same everywhere (also offscreen).
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  bool save = mode && *mode == "save";
  dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (const std::string* f = n->text("filters")) dlg.setNameFilters(q(*f).split('|'));
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return Status::Cancelled;
  path = dlg.selectedFiles().front().toStdString();
  return Status::Ok;
}

}  // namespace toolkit
