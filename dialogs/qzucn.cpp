// The connect dialog.
#include "dialogs/qzucn.h"

#include <algorithm>
#include <cctype>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpst.h"
#include "interp/qziin.h"
#include "interp/qzipr.h"
#include "interp/qzisn.h"
#include <QLabel>
#include <QWidget>

#include "toolkit/controls.h"
#include "ui/qzucx.h"
#include "ui/qzukd.h"

namespace dialogs {
namespace {

void wipe(std::string& s) {
  std::fill(s.begin(), s.end(), '\0');
  s.clear();
}

// A separator text of the resource file (class s).
std::string separator(ui::UiContext& ui, int number, std::string_view fallback) {
  common::ErrorFrame quiet(ui.env().errors());
  std::string t;
  if (qz::qzpstfind(ui.env(), ui.cx(), 0, common::msgcode("qzucn", static_cast<unsigned>(number)), t, 15) || t.empty())
    return std::string(fallback);
  return t;
}

// Characters the prompt's CONNECT reads as they are inside a connect
// string: everything printable but blanks, commas (they end the name) and
// double quotes (they start a quoted part the logon would get with its
// quotes).
bool safe(std::string_view t) {
  for (unsigned char c : t)
    if (c <= ' ' || c == 0x7f || c == ',' || c == '"') return false;
  return true;
}

// True when CONNECT hands the logon exactly this text: the prompt reads it
// as a path of parts at "/", so an empty part ("//", a trailing "/") would
// vanish and connect with another password.
bool carriedUnchanged(common::Env& env, const std::string& connect) {
  common::ErrorFrame quiet(env.errors());
  qz::qziprscan scan{connect};
  std::optional<qz::qzisn> name;
  if (qz::qziprsname(env, scan, name, '/') || !name || !scan.atEnd()) return false;
  const std::optional<std::string> back = qz::qzisngname(env, qz::kQzisnPath | qz::kQzisnQuotes, *name);
  return back && *back == connect;
}

}  // namespace

// The connect string as the prompt's CONNECT reads it: its parts bare
// (the logon splits the text at the separators and never unquotes).
ui::CommandOption connectOption(const ConnectParts& p, std::string_view sep1, std::string_view sep2) {
  ui::CommandOption o{common::msgcode("qzikw", 15), {joinConnect(p, sep1, sep2)}};
  o.bare = true;
  return o;
}

const ModuleInfo ConnectDialog::kInfo{"qzucn", 9, ConnectDialog::kOk, ConnectDialog::kCancel, ConnectDialog::kHelp};

ConnectParts::~ConnectParts() { wipe(password); }

std::string joinConnect(const ConnectParts& p, std::string_view sep1, std::string_view sep2) {
  std::string s = p.user;
  if (!p.password.empty()) s.append(sep1).append(p.password);
  if (!p.database.empty()) s.append(sep2).append(p.database);
  return s;
}

ConnectParts splitConnect(std::string_view s, std::string_view sep1, std::string_view sep2) {
  ConnectParts p;
  const std::size_t a = std::min(s.find(sep1), s.find(sep2));
  p.user = s.substr(0, a);
  if (a == std::string_view::npos) return p;
  std::string_view rest = s.substr(a);
  if (rest.starts_with(sep1)) {
    rest.remove_prefix(sep1.size());
    const std::size_t d = rest.rfind(sep2);
    p.password = rest.substr(0, d);
    if (d == std::string_view::npos) return p;
    rest = rest.substr(d);
  }
  rest.remove_prefix(sep2.size());
  p.database = rest;
  return p;
}

ConnectDialog* ConnectDialog::open(ui::UiContext& ui, const Descriptor& d) {
  // A newly loaded window does not take the descriptor.
  Dialog* r = dialogs::find(ui, kInfo.name);
  if (r) r->set(d);
  else r = load(ui, kInfo.name, &make<ConnectDialog>, nullptr);
  if (!r || r->show()) return nullptr;
  return static_cast<ConnectDialog*>(r);
}

void ConnectDialog::prepare() {
  // The three fields start at one column: every label as wide as the widest.
  int width = 0;
  for (int label : {0, 2, 4})
    if (QWidget* w = session().widget(control(label))) width = std::max(width, w->sizeHint().width());
  for (int label : {0, 2, 4})
    if (QWidget* w = session().widget(control(label))) w->setMinimumWidth(width);
  setText(kPassword, "");
  if (toolkit::Control c = control(kUser)) toolkit::controls::focusSelect(session(), c);
}

common::MsgCode ConnectDialog::accept() {
  const std::shared_ptr<Dialog> self = shared_from_this();  // a quit answer destroys the window
  ui::UiContext& u = owner();
  const std::string sep1 = separator(u, 1, "/"), sep2 = separator(u, 2, "@");
  ConnectParts typed{text(kUser), text(kPassword), text(kDatabase)};
  if (control(kUser) && typed.user.empty()) return fail(2);
  // The operating system's logon: "/" as the user (a database may follow,
  // in its field or after the separator).
  const bool osLogon = typed.user.starts_with(sep1) && typed.password.empty();
  if (osLogon) {
    ConnectParts rest = splitConnect(std::string_view(typed.user).substr(sep1.size()), sep1, sep2);
    typed.user.clear();
    if (typed.database.empty()) typed.database = rest.user.empty() ? rest.database : rest.user;
  } else if (typed.password.empty() && typed.database.empty()) {
    // A whole connect string typed into the user field alone.
    typed = splitConnect(std::string(typed.user), sep1, sep2);
  }
  // Over-long fields are refused, never cut: cut credentials connect as
  // someone else or fail for no visible reason. Characters the command line
  // cannot carry bare are refused too, never sent in another form.
  const std::pair<const std::string*, int> fields[] = {{&typed.user, 0}, {&typed.password, 2}, {&typed.database, 4}};
  for (const auto& [f, label] : fields) {
    std::string name = text(label);
    std::erase(name, '&');
    while (!name.empty() && name.back() == ':') name.pop_back();
    if (f->size() > kCnFieldMax) return fail(3, {name, std::to_string(kCnFieldMax)});
    if (!safe(*f)) return fail(5, {name});
  }
  ui::CommandOption opts[] = {connectOption(typed, sep1, sep2)};
  std::string& connect = opts[0].args[0];
  if (osLogon) connect = sep1 + (typed.database.empty() ? std::string() : sep2 + typed.database);
  std::string line;
  qz::qziin& in = u.interpreter();
  // Every copy of the password is wiped on every way out.
  struct Wipe {
    std::string& a;
    std::string& b;
    ~Wipe() {
      wipe(a);
      wipe(b);
    }
  } wiper{connect, line};
  if (connect.size() > kCnStringMax) return fail(3, {"connect string", std::to_string(kCnStringMax)});
  if (!carriedUnchanged(u.env(), connect)) return fail(5, {"connect string"});
  if (common::MsgCode rc = ui::formatCommand(u, common::msgcode("qzcco", 1), opts, line)) return rc;
  // Straight to the interpreter, quietly: the line holds the password.
  const bool wasQuiet = (in.flags & qz::kQziinQuiet) != 0;
  in.flags |= qz::kQziinQuiet;
  const int answer = qz::qziininterpret(u.env(), in, line, true);
  if (!wasQuiet) in.flags &= ~static_cast<std::uint32_t>(qz::kQziinQuiet);
  if (answer == qz::kQziinMore) {
    // An incomplete line would stay pending with the password in it, and
    // the next typed line would be appended to it.
    wipe(in.input);
    return fail(4);
  }
  if (answer == qz::kQziinFailed) return u.env().errors().last();
  if (answer == qz::kQziinQuit) u.quit();
  setText(kUser, typed.user);
  setText(kPassword, "");
  setText(kDatabase, typed.database);
  return close();
}

common::MsgCode ConnectDialog::disconnect(ui::UiContext& ui) {
  std::string line;
  if (common::MsgCode rc = ui::formatCommand(ui, common::msgcode("qzcdi", 1), {}, line)) return rc;
  ui::interpretCommand(ui, line);
  return 0;
}

}  // namespace dialogs
