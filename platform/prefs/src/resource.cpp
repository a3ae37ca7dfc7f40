// Resource files: the external texts and layouts of the library, one file per language.
#include "prefs/resource.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "nls/nls.h"

namespace prefs {

// ---------------------------------------------------------------- Node

const std::string* Node::text(std::string_view property) const {
  // A linear scan, since the properties stay in file order. The pointer refers into props_, so
  // adding a property to this node can invalidate it.
  for (const auto& [k, v] : props_)
    if (k == property) return &v;
  return nullptr;
}

// Keeps an empty text (0) apart from a missing property (-1).
long Node::textLength(std::string_view property) const {
  const std::string* t = text(property);
  return t ? static_cast<long>(t->size()) : -1;
}

// An existing property is overwritten in its place, so the order holds and no name occurs twice; a
// new one goes to the end.
void Node::setText(std::string_view property, std::string_view value) {
  for (auto& [k, v] : props_)
    if (k == property) {
      v = value;
      return;
    }
  props_.emplace_back(std::string(property), std::string(value));
}

Node* Node::child(std::string_view name) {
  for (auto& c : children_)
    if (c->name_ == name) return c.get();
  return nullptr;
}

// Shares the search of the non-const overload. The cast is sound because that search changes
// nothing.
const Node* Node::child(std::string_view name) const {
  return const_cast<Node*>(this)->child(name);
}

// Takes ownership of the node, which must not be null. Names are not checked here: the parser
// looks for a duplicate first and load() removes the old child first. The returned reference
// survives later additions, because the vector moves the owning pointers and not the nodes.
Node& Node::addChild(std::unique_ptr<Node> node) {
  children_.push_back(std::move(node));
  return *children_.back();
}

// Destroys the child with everything below it, so pointers into that subtree end here. Later
// children move up one index.
bool Node::removeChild(std::string_view name) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [&](const auto& c) { return c->name_ == name; });
  if (it == children_.end()) return false;
  children_.erase(it);
  return true;
}

// Recurses through the children, so the copy shares nothing with the source and may outlive it.
// The section line goes along, so layout errors can still name it.
std::unique_ptr<Node> Node::clone() const {
  auto n = std::make_unique<Node>(kind_, name_);
  n->props_ = props_;
  n->line_ = line_;
  for (const auto& c : children_) n->children_.push_back(c->clone());
  return n;
}

std::string LoadError::describe() const {
  std::string s = file;
  if (line > 0) s += ":" + std::to_string(line);
  return s + ": " + message;
}

// ------------------------------------------------------- open-file list

namespace {
// Guards the list of open files. Both are function-local statics, so a file opened during static
// initialization finds them ready.
std::mutex& openMutex() {
  static std::mutex m;
  return m;
}
std::vector<ResourceFile*>& openFiles() {
  static std::vector<ResourceFile*> files;
  return files;
}

bool isKindChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }
bool isPropChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '-';
}
bool isBlank(char c) { return c == ' ' || c == '\t'; }
// The cast matters where char is signed: the bytes of a multi-byte UTF-8 character would be
// negative there and fail the test against 0x20. As written, names may hold non-ASCII characters.
bool isNameChar(char c) {
  auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u != 0x7f && c != '/' && c != ']' && c != '=';
}

// The carriage return is dropped only at the end, which lets files with CR LF line ends parse like
// those with plain line feeds.
std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (isBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The NUL keeps the two parts apart: without it, kind "ab" with name "c" and kind "a" with name
// "bc" would give the same key. The parser accepts no NUL in either part.
std::string objectKey(std::string_view kind, std::string_view name) {
  std::string k(kind);
  k += '\0';
  k += name;
  return k;
}
}  // namespace

// Listing happens on construction, so parse() needs no separate step; when a parse fails,
// destroying the object takes it off the list again.
ResourceFile::ResourceFile() {
  std::lock_guard lock(openMutex());
  openFiles().push_back(this);
}

ResourceFile::~ResourceFile() {
  std::lock_guard lock(openMutex());
  auto& v = openFiles();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

// Files are asked in the order they were opened. The lock is held across find(), which therefore
// must not take this mutex itself. The caller gets no ownership: the pointer lasts as long as the
// owner keeps the file.
ResourceFile* ResourceFile::findOpen(std::string_view kind, std::string_view name) {
  std::lock_guard lock(openMutex());
  for (ResourceFile* f : openFiles())
    if (f->find(kind, name)) return f;
  return nullptr;
}

// ---------------------------------------------------------------- Parser

class Parser {
 public:
  // Fills one ResourceFile from one text, line by line. A section header sets where the following
  // properties go, and a continued value carries over to the next line through the member state.
  // The first error stops the run.
  Parser(ResourceFile& file, std::string name, LoadError& error)
      : file_(file), name_(std::move(name)), error_(error) {}

  bool run(std::string_view text) {
    // A byte order mark would otherwise stand before the first "[" or "#" and make that line
    // unreadable.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (!nls::isValidUtf8(text)) {
      // Find the line of the first bad byte for the message.
      std::size_t lineStart = 0;
      int line = 1;
      for (std::size_t pos = 0; pos <= text.size(); ++pos) {
        // The end of the text counts as a line end too, so a last line without a line feed is also
        // checked.
        if (pos == text.size() || text[pos] == '\n') {
          if (!nls::isValidUtf8(text.substr(lineStart, pos - lineStart)))
            return fail(line, "text is not valid UTF-8");
          lineStart = pos + 1;
          ++line;
        }
      }
      return fail(0, "text is not valid UTF-8");
    }
    int lineNo = 0;
    std::size_t pos = 0;
    // The bound is inclusive so that empty text enters once and leaves by the break below, giving
    // a file with no objects. A last line without a line feed sets pos to size + 1, which ends the
    // loop.
    while (pos <= text.size()) {
      std::size_t eol = text.find('\n', pos);
      if (eol == std::string_view::npos) eol = text.size();
      std::string_view line = text.substr(pos, eol - pos);
      if (eol == text.size() && line.empty()) break;  // after the last line feed
      pos = eol + 1;
      ++lineNo;
      // This comes before the tests for blanks, comments and sections: inside a continued value, a
      // line starting with "#" or "[" is text, and a blank line ends the value.
      if (continuing_) {
        if (!continueValue(trim(line), lineNo)) return false;
        continue;
      }
      std::string_view t = trim(line);
      if (t.empty() || t.front() == '#') continue;
      if (t.front() == '[') {
        if (!section(t, lineNo)) return false;
      } else if (!property(t, lineNo)) {
        return false;
      }
    }
    if (continuing_) return fail(contLine_, "continued value runs past the end of the file");
    return true;
  }

 private:
  bool fail(int line, std::string message) {
    error_ = LoadError{name_, line, std::move(message)};
    return false;
  }

  bool section(std::string_view t, int line) {
    if (t.back() != ']') return fail(line, "section header lacks its closing \"]\"");
    std::string_view inner = trim(t.substr(1, t.size() - 2));
    std::size_t k = 0;
    while (k < inner.size() && isKindChar(inner[k])) ++k;
    std::string_view kind = inner.substr(0, k);
    if (kind.empty()) return fail(line, "section header lacks a kind");
    std::string_view rest = inner.substr(k);
    // The kind scan stops at the first character outside its set, so "[Window x]" fails above with
    // an empty kind and "[winDow x]" fails here.
    if (!rest.empty() && !isBlank(rest.front()))
      return fail(line, "kind holds a character other than a-z, 0-9 and _");
    rest = trim(rest);
    if (rest.empty()) {
      // A nameless header opens a table; "[string name]" instead makes an ordinary object, which
      // shares the key space of the table entries.
      if (kind != "string") return fail(line, "only [string] sections may go without a name");
      table_ = true;
      current_ = nullptr;
      return true;
    }
    // Split the path at "/"; every part must be a plain name.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
      std::size_t slash = rest.find('/', start);
      std::string_view part = rest.substr(start, slash == std::string_view::npos ? slash : slash - start);
      // Catches a leading, trailing or doubled slash: "a/" leaves start at the end of the text,
      // where substr gives an empty part.
      if (part.empty()) return fail(line, "empty name in section path");
      for (char c : part)
        if (!isNameChar(c)) return fail(line, "name holds a blank, \"]\" or \"=\"");
      parts.push_back(part);
      if (slash == std::string_view::npos) break;
      start = slash + 1;
    }
    table_ = false;
    if (parts.size() == 1) {
      std::string key = objectKey(kind, parts[0]);
      if (index_.count(key)) return fail(line, "object defined twice: " + std::string(inner));
      auto node = std::make_unique<Node>(std::string(kind), std::string(parts[0]));
      node->setLine(line);
      // The raw pointer is taken before the node is moved into objects_. It stays valid as that
      // vector grows, since only the owning pointers move.
      current_ = node.get();
      lastObject_ = current_;
      index_.emplace(std::move(key), current_);
      file_.objects_.push_back(std::move(node));
      return true;
    }
    // A child: the path starts at the object defined last.
    Node* parent = lastObject_;
    // Only the name is compared, not the kind. A string table in between does not reset
    // lastObject_, so children may still follow it.
    if (!parent || parent->name() != parts[0])
      return fail(line, "child path does not start at the object above: " + std::string(parts[0]));
    // Walks the middle parts only: for "a/b/c" it steps from a to b, and c is the new child. With
    // two parts the loop does not run and the object itself is the parent.
    for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
      parent = parent->child(parts[i]);
      if (!parent) return fail(line, "no child named " + std::string(parts[i]));
    }
    if (parent->child(parts.back())) return fail(line, "child defined twice: " + std::string(inner));
    current_ = &parent->addChild(std::make_unique<Node>(std::string(kind), std::string(parts.back())));
    current_->setLine(line);
    return true;
  }

  bool property(std::string_view t, int line) {
    if (!table_ && !current_) return fail(line, "property line outside a section");
    std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) return fail(line, "line is neither a section nor \"name = value\"");
    std::string_view name = trim(t.substr(0, eq));
    if (name.empty()) return fail(line, "property without a name");
    if (table_) {
      for (char c : name)
        if (!isNameChar(c)) return fail(line, "key holds a blank, \"/\", \"]\" or \"=\"");
    } else {
      for (char c : name)
        if (!isPropChar(c)) return fail(line, "property name holds a character other than letters, digits, _ . -");
    }
    Node* target;
    if (table_) {
      // Each table line becomes its own top-level object, found like any other through
      // find("string", key). Its text is set under the property "string" once the value is
      // complete.
      std::string key = objectKey("string", name);
      if (index_.count(key)) return fail(line, "text defined twice: " + std::string(name));
      auto node = std::make_unique<Node>("string", std::string(name));
      target = node.get();
      index_.emplace(std::move(key), target);
      file_.objects_.push_back(std::move(node));
      propName_ = "string";
    } else {
      // The text is stored only when its value is complete, but no other property can slip in
      // before that, as a continued value consumes the following lines.
      if (current_->text(name)) return fail(line, "property given twice: " + std::string(name));
      target = current_;
      propName_ = std::string(name);
    }
    target_ = target;
    std::string_view value = trim(t.substr(eq + 1));
    // Cleared here and not in bare(), which runs again for each continuation line and must append
    // to what is there.
    value_.clear();
    if (!value.empty() && value.front() == '"') return quoted(value, line);
    return bare(value, line);
  }

  // Starts behind the opening quote. A quoted value cannot continue on the next line: a backslash
  // at its end is an error. Nothing is stored until the closing quote and the rest of the line
  // have been checked.
  bool quoted(std::string_view v, int line) {
    std::size_t i = 1;
    for (; i < v.size(); ++i) {
      char c = v[i];
      if (c == '"') break;
      if (c == '\\') {
        if (++i >= v.size()) return fail(line, "quoted value ends inside an escape");
        if (!escape(v[i], line)) return false;
      } else {
        value_ += c;
      }
    }
    if (i >= v.size()) return fail(line, "quoted value lacks its closing quote");
    if (!trim(v.substr(i + 1)).empty()) return fail(line, "text after the closing quote");
    target_->setText(propName_, value_);
    return true;
  }

  // A bare value; a single trailing backslash asks for the next line.
  bool bare(std::string_view v, int line) {
    for (std::size_t i = 0; i < v.size(); ++i) {
      char c = v[i];
      if (c != '\\') {
        value_ += c;
        continue;
      }
      // A backslash with nothing after it asks for the next line. Escapes are consumed in pairs,
      // so a value ending in two backslashes ends with one literal backslash and does not
      // continue. Blanks before the backslash stay: "one \" followed by "  two" gives "one two".
      if (i + 1 == v.size()) {
        continuing_ = true;
        contLine_ = line;
        return true;
      }
      if (!escape(v[++i], line)) return false;
    }
    continuing_ = false;
    target_->setText(propName_, value_);
    return true;
  }

  // Goes to bare() directly, so a continuation line that starts with a double quote keeps it as
  // text.
  bool continueValue(std::string_view t, int line) { return bare(t, line); }

  bool escape(char c, int line) {
    switch (c) {
      case 'n': value_ += '\n'; return true;
      case 't': value_ += '\t'; return true;
      case 's': value_ += ' '; return true;
      case '\\': value_ += '\\'; return true;
      case '"': value_ += '"'; return true;
      case '#': value_ += '#'; return true;
      default: return fail(line, std::string("unknown escape \\") + c);
    }
  }

  ResourceFile& file_;
  std::string name_;
  LoadError& error_;
  // Initialized from file_, so it must stay declared after it: members are initialized in
  // declaration order.
  std::unordered_map<std::string, const Node*>& index_ = file_.index_;
  // The latest named object, where child paths start; current_ moves on to the children while this
  // stays.
  Node* lastObject_ = nullptr;
  bool table_ = false;
  // Receives the property lines; null before the first section and inside a string table, where
  // each line makes its own node.
  Node* current_ = nullptr;
  Node* target_ = nullptr;
  std::string propName_;
  std::string value_;
  bool continuing_ = false;
  // The latest line that ended in a continuation backslash, named when the text ends before the
  // value does.
  int contLine_ = 0;
};

std::unique_ptr<ResourceFile> ResourceFile::parse(std::string_view text, std::string name,
                                                  LoadError& error) {
  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<ResourceFile> f(new ResourceFile());
  // Copied before the name is moved into the parser on the next line.
  f->path_ = name;
  Parser p(*f, std::move(name), error);
  if (!p.run(text)) return nullptr;
  return f;
}

std::unique_ptr<ResourceFile> ResourceFile::open(const std::string& path, LoadError& error) {
  // A folder opens as a stream that reads as empty: it would pass for a
  // resource file with nothing in it.
  std::error_code ec;
  // With the error_code a missing path gives false and does not throw; the stream below then
  // reports it.
  if (std::filesystem::is_directory(path, ec)) {
    error = LoadError{path, 0, "is a folder, not a resource file"};
    return nullptr;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = LoadError{path, 0, "cannot be opened"};
    return nullptr;
  }
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) {
    error = LoadError{path, 0, "cannot be read"};
    return nullptr;
  }
  const std::string text = buf.str();
  // Every resource file ends with a line feed: one that stops inside a line
  // was cut short (a copy or download broken off), and would otherwise fail
  // later with a missing key and no word about the file.
  if (!text.empty() && text.back() != '\n') {
    const auto line = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    error = LoadError{path, line, "the file ends inside this line: it is incomplete"};
    return nullptr;
  }
  return parse(text, path, error);
}

// Sees top-level objects and table entries only; children are reached through their parent. The
// node belongs to this file and goes with it.
const Node* ResourceFile::find(std::string_view kind, std::string_view name) const {
  auto hit = index_.find(objectKey(kind, name));
  return hit == index_.end() ? nullptr : hit->second;
}

bool ResourceFile::load(std::string_view kind, std::string_view name, Node& container,
                        std::string_view childName) const {
  const Node* obj = find(kind, name);
  if (!obj) return false;
  // Nothing in the container changes before the object is found, so a false result leaves it as it
  // was. The copy is independent of this file, which may close afterwards.
  auto copy = obj->clone();
  copy->setName(std::string(childName));
  // Removing first keeps the child's name unique. The replacement is added at the end, not in the
  // old child's place.
  container.removeChild(childName);
  container.addChild(std::move(copy));
  return true;
}

}  // namespace prefs
