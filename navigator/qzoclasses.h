// The create functions of the navigator's node classes: each registers its
// class on first use and makes one node relative to the reference node.
#pragma once

#include <optional>
#include <string>

#include "navigator/qzogn.h"

namespace common { template <class T> class List; }
namespace qz {
class qzpal;
class qzpow;
struct qzptd;
}  // namespace qz

namespace nav {

using outline::Node;
using outline::Relation;

Node qzocxcreate(Navigator& nav, Node ref, Relation where);                  // the root
Node qzopscreate(Navigator& nav, Node ref, Relation where, const Request& r);  // Program Units
Node qzopucreate(Navigator& nav, Node ref, Relation where, const Request& r);  // a program unit
Node qzoshcreate(Navigator& nav, Node ref, Relation where, const Request& r);  // Specification
Node qzosbcreate(Navigator& nav, Node ref, Relation where, const Request& r);  // a subprogram
Node qzofhcreate(Navigator& nav, Node ref, Relation where, const Request& r);  // References
Node qzobhcreate(Navigator& nav, Node ref, Relation where, const Request& r);  // Referenced By
Node qzofncreate(Navigator& nav, Node ref, Relation where, const Request& r);  // a reference leaf
Node qzorbcreate(Navigator& nav, Node ref, Relation where, const Request& r);  // a referencing unit
Node qzobscreate(Navigator& nav, Node ref, Relation where, const Request& r);  // Built-in Packages
Node qzodacreate(Navigator& nav, Node ref, Relation where, const Request& r);  // Debug Actions
Node qzomscreate(Navigator& nav, Node ref, Relation where, const Request& r);  // Stack
Node qzoalcreate(Navigator& nav, Node ref, Relation where, const Request& r);  // Attached Libraries
Node qzolscreate(Navigator& nav, Node ref, Relation where, const Request& r);  // Libraries
Node qzonacreate(Navigator& nav, Node ref, Relation where, const Request& r);  // Namespaces
Node qzodbcreate(Navigator& nav, Node ref, Relation where, const Request& r);  // Database Objects
Node qzolhcreate(Navigator& nav, Node ref, Relation where, const std::string& owner);  // Stored Libraries
// The owner's Java Sources (kind 0) or Java Classes (kind 2) heading.
Node qzojacreate(Navigator& nav, Node ref, Relation where, int kind, const std::string& owner);
// The Triggers and Columns headings of a table (or, with `view`, a view)
// of the owner.
Node qzorhcreate(Navigator& nav, Node ref, Relation where, const std::string& owner, const std::string& name,
                 bool view);
Node qzochcreate(Navigator& nav, Node ref, Relation where, const std::string& owner, const std::string& name,
                 bool view);

// An object type by its owner and name.
struct TypeKey {
  std::string owner, name;
};
// The object type a datatype opens into in the tree: the type itself for an
// object type or a reference to one, the element type for a collection of
// objects; none for any other datatype. A name without an owner is looked
// up in `schema`.
std::optional<TypeKey> qzotyopensinto(Navigator& nav, const qz::qzptd& type, std::string_view schema);
// The icon of a column or attribute of the datatype in `owner`'s schema: by
// what object type it names, else by its built-in name (exact); -1 none.
int qzotydatatypeicon(Navigator& nav, qz::qzpow& owner, const qz::qzptd& type);
// The icon of a built-in datatype's name; kIconCount when it has none.
int qzotyreticonid(std::string_view typeName);
// One attribute node per attribute of the type, in the type's order, as the
// parent's last children; 0 or the error code (pending).
common::MsgCode qzotyacreate(Navigator& nav, Node parent, const TypeKey& type);
// What a type node of the Object Types heading shows: its icon, and whether
// it opens (an object type, or a collection of objects).
struct TypeLook {
  int icon = -1;
  bool opens = false;
};
TypeLook qzotylook(Navigator& nav, const std::string& owner, const std::string& name);
// A type node's children: Attributes and Methods for an object type, the
// element type's attributes for a collection of objects.
void qzotychildren(Navigator& nav, Node node, const TypeKey& type);
// The events of a type node (open, open body, popup, new, drop, enable
// word); true when the event was one of these. `relist` reads the heading's
// list again after a drop or a new type.
bool qzotyevent(Navigator& nav, outline::NodeEventRecord& e, const TypeKey& type, const std::function<void()>& relist);
// New on the Object Types heading: the object-type wizard for the owner;
// true when it ran.
bool qzotynew(Navigator& nav, const std::string& owner);
// DROP TYPE after the user agreed; 0 also when not.
common::MsgCode qzotydrop(Navigator& nav, const TypeKey& type);

// The connected user's name ("" when not connected).
std::string qzosouser(ui::UiContext& ui);

// Deletes a stored library node's library from the database (after the
// user agreed when `confirm`); 0 or the error code (errors pending).
common::MsgCode qzolbdelete(Navigator& nav, Node library, bool confirm);

// A unit stored in an attached library, as the library lists it.
struct LibraryItem {
  std::string name;
  std::uint32_t kind = 0;
};
// The library units a dragged node stands for: a library unit node its own,
// an attached-library node its selected units (all of them before it was
// expanded); `library` gets their library. Empty for other nodes.
std::vector<LibraryItem> libraryItemsOf(Navigator& nav, Node n, qz::qzpal*& library);
// LOAD of a library unit into a namespace; 0 or the error code.
common::MsgCode qzolcload(Navigator& nav, const qz::qzpal& library, const LibraryItem& item, qz::qzpns& ns);
// A namespace's path as a command argument, each part quoted as needed
// (written bare into the command line).
std::string namespaceArgument(const qz::qzpns& ns);
// A library's or namespace's name as a command line reads it back (written
// bare); a library's path name: its namespace's path, then its name.
std::string nameArgument(const std::string& name);
std::string libraryArgument(const qz::qzpal& al);
// The attached library an attached-library node shows (null for others).
qz::qzpal* attachedLibraryOf(outline::Outline& o, Node n);
// DETACH of the library; 0 or the error code (errors pending).
common::MsgCode qzolidetach(Navigator& nav, const qz::qzpal& al);
// DETACH of each attached library selected under an Attached Libraries
// heading, in order, stopping at the first failure; 0 or its error code.
common::MsgCode qzolidetachselected(Navigator& nav, Node heading);
// True when every dragged node is an attached library or an Attached
// Libraries heading (standing for its selected libraries).
bool qzolicandrop(Navigator& nav, const std::vector<Node>& dragged);
// Moves a library in front of the reference (null: to the end) of a
// namespace: a reorder in its own namespace, which leaves it attached at
// its old place when the new one fails, else an attach there as well.
common::MsgCode qzolimove(Navigator& nav, qz::qzpal& al, qz::qzpns& ns, const qz::qzpal* ref);
// The dragged libraries moved one after the other, stopping at the first
// failure.
common::MsgCode qzolidrop(Navigator& nav, const std::vector<Node>& dragged, qz::qzpns& ns, const qz::qzpal* ref);

// The procedures of leaves that show the request's label and do nothing
// else (reference leaves, library items).
ClassProcs leafProcs();

// The root's filter of built-in packages: false for packages internal to
// the system.
bool qzobsdefilter(Navigator& nav, qz::qzppu& unit);
// The same by the package's name.
bool qzobsshown(std::string_view package);

// The unit a node of the unit classes shows (program unit, subprogram,
// specification and reference headings), or null.
qz::qzppu* unitOf(Navigator& nav, Node n);

// Operations on program-unit nodes, each an interpreter command; 0 or the
// error code (errors pending).
bool unitsCanDrop(Navigator& nav, const std::vector<Node>& dragged);
common::MsgCode dropUnits(Navigator& nav, const std::vector<Node>& dragged, qz::qzpns* ns, Node target, bool copy);
common::MsgCode insertUnit(Navigator& nav, qz::qzppu& unit, qz::qzpns& ns, bool copy = false);
common::MsgCode deleteUnitNode(Navigator& nav, Node n, bool ask);
common::MsgCode duplicateUnitNode(Navigator& nav, Node n);
// Compiles (unless compiled and not forced); a failed compile opens the
// editor on the unit so its messages are seen.
common::MsgCode compileUnit(Navigator& nav, qz::qzppu& unit, bool force);
// The new-unit dialog on a namespace; a unit it makes opens in the editor.
common::MsgCode newUnit(Navigator& nav, qz::qzpns* ns);

// A subprogram as its node shows it: the declaration without its first
// word, and the texts pasted for its name and for a call.
struct Subprogram {
  std::string label;     // f (a IN NUMBER) RETURN NUMBER;
  std::string nameText;  // P.f()
  std::string callText;  // P.f(a, b)
  std::string key;       // the name as the tree keeps it, for sorting
};
// The subprograms of a unit's specification, in the order written.
std::vector<Subprogram> subprogramsOf(Navigator& nav, qz::qzppu& unit);

// The units that use the unit now (null when it cannot tell).
const common::List<qz::qzppu>* dependantsOf(Navigator& nav, qz::qzppu& unit);

// The first child of the parent that shows the unit.
Node qzopufind(Navigator& nav, Node parent, const qz::qzppu* unit);

// A stored unit by its key in its owner's list.
struct StoredUnitKey {
  std::string owner, name;
  std::uint32_t kind = 0;
};
// The stored unit a database-object node shows (none for tables, views and
// object types, and for nodes of other classes).
std::optional<StoredUnitKey> storedUnitOf(Navigator& nav, Node n);
// Program-unit nodes (or Program Units headings, standing for their
// selected units) dropped for STORE into an owner; 0 or the error code.
bool qzosocandrop(Navigator& nav, const std::vector<Node>& dragged);
common::MsgCode qzosodrop(Navigator& nav, const std::vector<Node>& dragged, const std::string& owner);
// LOAD of a stored unit into a namespace.
common::MsgCode qzosoload(Navigator& nav, const StoredUnitKey& unit, qz::qzpns& ns);
// The access dialog of EXECUTE on a stored unit.
common::MsgCode qzosogrant(ui::UiContext& ui, const StoredUnitKey& unit);
// ALTER ... COMPILE of a stored unit: every unit when `all`, else only an
// invalid one. 0 or the error code.
common::MsgCode qzosocompile(Navigator& nav, const StoredUnitKey& unit, bool all);
// DROP of a stored unit after the user agreed (0 also when not).
common::MsgCode qzosodropunit(Navigator& nav, const StoredUnitKey& unit);
// The new-unit dialog for a stored unit of the owner; a unit made opens in
// the stored-unit editor. True when cancelled or opened.
bool qzosonew(Navigator& nav, const std::string& owner);
// The stored-unit node's popup menu, its items enabled by the node's enable
// word; the chosen one carried out. False on a failure (pending).
bool qzosopopup(Navigator& nav, const StoredUnitKey& unit, outline::NodeEventRecord& e, std::uint32_t enableWord);
// The enable-word bit of Paste Name (while an editor is current).
inline constexpr std::uint32_t kPasteNameEnable = 0x800000;

// The enable-word bits of a stored unit node: new, delete, open, compile
// (both), grant.
inline constexpr std::uint32_t kStoredUnitEnable = 0x1 | 0x2 | 0x1000 | 0x400 | 0x4000 | 0x8000;

}  // namespace nav
