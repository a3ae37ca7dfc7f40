// Key maps: sequences parsed from portable key text, matched key by key.
#include "toolkit/keymap.h"

#include <QKeySequence>

#include <algorithm>
#include <charconv>

namespace toolkit {
namespace {

// Parses entries of the form "keys = action", separated by ';', and matches typed keys against
// them. define() replaces the map only once the whole text is accepted. match() collects keys in
// typed_ until a sequence ends or nothing fits.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// Holding Ctrl for Ctrl+X arrives as a key of its own; match() must not count it as a step.
bool isModifierOnly(int key) {
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta;
}

}  // namespace

bool KeyMap::define(std::string_view definition, std::string& error) {
  std::vector<Entry> parsed;
  int number = 0;
  while (!definition.empty()) {
    std::size_t semi = definition.find(';');
    std::string_view entry = trim(definition.substr(0, semi));
    definition = semi == std::string_view::npos ? std::string_view{} : definition.substr(semi + 1);
    // Empty entries count too, so in "F1=1;;F2=x" the fault is in entry 3.
    ++number;
    if (entry.empty()) continue;
    std::string where = "key map entry " + std::to_string(number) + ": ";
    // The last '=' splits, so that '=' can itself be a key: "Ctrl+= = 5" gives "Ctrl+=" and 5.
    std::size_t eq = entry.rfind('=');
    if (eq == std::string_view::npos) return error = where + "no '= action'", false;
    std::string_view seq = trim(entry.substr(0, eq)), num = trim(entry.substr(eq + 1));
    int action = 0;
    auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), action);
    if (ec != std::errc{} || end != num.data() + num.size() || action <= 0)
      return error = where + "the action must be a number above 0", false;
    QKeySequence keys(QString::fromUtf8(seq.data(), static_cast<qsizetype>(seq.size())), QKeySequence::PortableText);
    if (keys.isEmpty()) return error = where + "no keys", false;
    Entry e{{}, action};
    for (int i = 0; i < keys.count(); ++i) {
      if (keys[i].key() == Qt::Key_unknown) return error = where + "key not understood: " + std::string(seq), false;
      // The same key-plus-modifier number that match() builds.
      e.keys.push_back(keys[i].toCombined());
    }
    for (const Entry& other : parsed)
      if (other.keys == e.keys) return error = where + "sequence given twice: " + std::string(seq), false;
    parsed.push_back(std::move(e));
  }
  // Reached only without faults; a failed call leaves the old map working.
  entries_ = std::move(parsed);
  typed_.clear();
  return true;
}

// With Ctrl+X as 1 and Ctrl+X, Ctrl+S as 2, Ctrl+X gives Complete and keeps typed_; Ctrl+S then
// gives CompleteRestart with 2.
KeyMap::Match KeyMap::match(int key, int modifiers, int& action) {
  action = 0;
  if (isModifierOnly(key)) return typed_.empty() ? Match::NoMatch : Match::Open;
  // Keypad and the like do not make a different key.
  typed_.push_back(key | (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)));
  bool longer = false;
  const Entry* complete = nullptr;
  for (const Entry& e : entries_) {
    if (e.keys.size() < typed_.size() || !std::equal(typed_.begin(), typed_.end(), e.keys.begin())) continue;
    if (e.keys.size() == typed_.size()) complete = &e;
    else longer = true;
  }
  if (complete) {
    action = complete->action;
    if (longer) return Match::Complete;
    typed_.clear();
    return Match::CompleteRestart;
  }
  if (longer) return Match::Open;
  typed_.clear();
  return Match::NoMatch;
}

}  // namespace toolkit
