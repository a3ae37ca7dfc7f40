// Resource files: the external texts and layouts of the library, one file per
// language, read into a tree of nodes.
//
// File format (UTF-8, plain text, one object per section):
//
//   # A comment: a line whose first non-blank character is "#".
//   [string]                    # a string table: every line below makes an
//   qzpere21 = Cannot open %s   # object of kind "string" named by the key,
//   qzpers1  = "%s%s-%d: "      # whose property "string" holds the text
//
//   [window qzuiw]              # an object: kind, blank, name
//   title = Interpreter
//   [pane qzuiw/source]         # a child: kind, then the path of names from
//   rows  = 20                  # the object down to the new child
//
// - A section header is "[kind name]" or, for string tables only, "[string]".
//   Kinds are lower-case words (letters, digits, "_"); names and path parts
//   are runs of printable characters other than "/", "]", "=" and blanks.
//   An object is identified by its kind and name; defining it twice is an
//   error. A child is added to the node its path names (which must already
//   exist), after that node's earlier children; its name must be new there.
// - A property line is "name = value". Property names are letters, digits,
//   "_", "." and "-". Blanks around the "=" and at the end of the line are
//   not part of the value. A value in double quotes keeps its blanks exactly;
//   nothing but blanks may follow the closing quote.
// - Escapes, in quoted and bare values alike: \n line feed, \t tab, \\ a
//   backslash, \" a double quote, \s a blank (to keep a leading or trailing
//   blank in a bare value), \# a number sign.
// - A bare value whose line ends in a single backslash continues on the next
//   line; that line's leading blanks are dropped. Long help texts use this.
// - A property may be given once per node. Any other line is an error; every
//   error names the file and the line.
//
// Layouts (the graphical ones in "qzbm.res") use the object form with child
// sections. Positions are never given: controls sit in boxes of cells and
// the toolkit sizes them.
//
//   [window qzuiw]              # title, menu (a menu object's name), modal
//   menu = qzuiw_menu
//   [bar qzuiw/bar1]            # bar1 tool bar, bar2 status bar, bar3
//   [button qzuiw/bar1/go]      #   auxiliary: rows of cells
//   text = &Go                  # "&" marks the access key
//   id = 0x6031                 # a button with an id sends that command
//   [box qzuiw/root]            # exactly one box "root"
//   direction = column          # row or column (the default)
//   [editor qzuiw/root/qzuiwv7]
//   language = halvec
//
// - Cell kinds holding cells: box, group (framed, with text), splitter,
//   tabs (holding only page cells, each with text), scroller (one cell).
// - Control kinds: label (buddy: the name of the control its access key
//   focuses), button (default, id), field (password, readonly, length: the
//   most characters, 1-32767), text (readonly), list (items "a|b|c",
//   multi), poplist (items, editable), check and radio (checked; radios in
//   one box are one exclusive group), editor (language halvec or java),
//   spin (min, max), table (columns "a|b"), buttonbar (items "&Add|&Remove":
//   one button each, reported by index), canvas (image: one of the
//   library's drawn images, shown until a handler draws), gauge, outline,
//   separator.
// - Every cell may have text, tip, access (the accessible name; else the
//   text without access marks, else the name), stretch (0-100), hidden and
//   disabled. Flags are 0 or 1. Any other property is an error.
// - [menu NAME] holds submenu children (text); a submenu holds item,
//   separator and submenu children. An item has id (1 to 0xFFFF, once per
//   menu, 0x hex or decimal), text, key (an accelerator such as "Ctrl+P",
//   "Shift+F11"), check, hidden and disabled.
// - A popup menu ([menu NAME] shown at a point of a view) holds items,
//   separators and submenus directly.
// - [wizard NAME] (title) holds page children (text: the page's title;
//   direction), each holding cells like a box; the toolkit adds the Back,
//   Next, Finish, Cancel and Help buttons.
// - Controls are found by their section name (module + "v" + index).
// - A fault found while a layout is built is reported with this file and
//   the line of the section that holds it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace prefs {

// One node of a resource tree: a kind, a name, text properties in file order
// and ordered children found by name.
class Node {
 public:
  Node() = default;
  Node(std::string kind, std::string name) : kind_(std::move(kind)), name_(std::move(name)) {}

  const std::string& kind() const { return kind_; }
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  // The line of the section header that made the node (0 when not from a
  // file); layout errors found after parsing name it.
  int line() const { return line_; }
  void setLine(int line) { line_ = line; }

  // Text properties. text() gives nullptr for a property the node lacks.
  const std::string* text(std::string_view property) const;
  // Length in bytes of a property's text, -1 when the node lacks it.
  long textLength(std::string_view property) const;
  void setText(std::string_view property, std::string_view value);
  const std::vector<std::pair<std::string, std::string>>& properties() const { return props_; }

  // Children, in the order they were added.
  Node* child(std::string_view name);
  const Node* child(std::string_view name) const;
  Node& addChild(std::unique_ptr<Node> node);
  // Removes the child of that name; false when there is none.
  bool removeChild(std::string_view name);
  std::size_t childCount() const { return children_.size(); }
  const Node& childAt(std::size_t i) const { return *children_[i]; }

  // A deep copy of the node and everything below it.
  std::unique_ptr<Node> clone() const;

 private:
  std::string kind_;
  std::string name_;
  int line_ = 0;
  std::vector<std::pair<std::string, std::string>> props_;
  std::vector<std::unique_ptr<Node>> children_;
};

// Where and why a file could not be read.
struct LoadError {
  std::string file;
  int line = 0;  // 0 when the file as a whole could not be read
  std::string message;
  std::string describe() const;  // "file:line: message"
};

// An open resource file: parsed whole when opened, then read from memory.
// While it exists it is listed among the open files, so that a caller can
// find an open file that already holds an object.
class ResourceFile {
 public:
  ~ResourceFile();
  ResourceFile(const ResourceFile&) = delete;
  ResourceFile& operator=(const ResourceFile&) = delete;

  // Opens and parses a file. On failure gives nullptr and fills the error.
  static std::unique_ptr<ResourceFile> open(const std::string& path, LoadError& error);
  // Parses text held in memory; the name is used in error messages.
  static std::unique_ptr<ResourceFile> parse(std::string_view text, std::string name,
                                             LoadError& error);

  const std::string& path() const { return path_; }

  // The object of that kind and name, or nullptr.
  const Node* find(std::string_view kind, std::string_view name) const;
  // Copies the object of that kind and name into the container as a child
  // called childName (replacing a child of that name). False when the file
  // holds no such object.
  bool load(std::string_view kind, std::string_view name, Node& container,
            std::string_view childName) const;
  std::size_t objectCount() const { return objects_.size(); }

  // The first open file that holds an object of that kind and name.
  static ResourceFile* findOpen(std::string_view kind, std::string_view name);

 private:
  ResourceFile();
  friend class Parser;
  std::string path_;
  std::vector<std::unique_ptr<Node>> objects_;
  std::unordered_map<std::string, const Node*> index_;  // kind NUL name -> object
};

}  // namespace prefs
