// Reading the model from the dictionary, one list at a time, on first
// demand (qzpdbsync.h): the node's owners, an owner's stored units, Java
// sources, tables, views and object types, a table's or view's columns and
// triggers, a trigger's definition, a stored unit's detail groups and an
// object type's attributes and methods. Each answers 0 or the code of the
// failure (its message pushed); a list already read costs nothing.
#pragma once

#include <cstdint>

#include "common/msgcode.h"
#include "dbobjects/qzpow.h"

namespace common { class Env; }

namespace qz {

// The owners: every user the dictionary lists as owning objects, and the
// connected user.
common::MsgCode qzpdbosync(common::Env& env, qzpdb& db);
common::MsgCode qzpowssync(common::Env& env, qzpow& owner);
// Java sources: only when the session found Java in the database.
common::MsgCode qzpowjssync(common::Env& env, qzpow& owner);
common::MsgCode qzpowtsync(common::Env& env, qzpow& owner);
common::MsgCode qzpowvsync(common::Env& env, qzpow& owner);
common::MsgCode qzpowysync(common::Env& env, qzpow& owner);
// What the type sync applies to a type it already holds: the row's kind,
// limit, element datatype and state. The one event it chose, or 0 when
// nothing changed: kQzptyEvDefinition when the kind, limit or element
// changed (whatever the state did), else kQzptyEvState for the state alone.
std::uint32_t qzptyset(qzpso& type, const qzpso& row);

// Columns and triggers of a table (or, with `view`, a view) of the owner.
common::MsgCode qzptacsync(common::Env& env, qzpow& owner, qzpta& table, bool view);
common::MsgCode qzptatsync(common::Env& env, qzpow& owner, qzpta& table, bool view);
// A trigger's status (TRIGGER_STATUS), its definition with the update
// columns and the status (GET_TRIGGER), and its compile messages
// (GET_OBJ_ERRORS): each read once until the trigger is invalidated; a
// trigger made here and never stored (state 0) reads none of them. The
// trigger's watchers hear of a status that changed (kQzptrEvState) and of
// a definition read (kQzptrEvDefined).
common::MsgCode qzptrsync(common::Env& env, qzpow& owner, qzpta& table, qzptr& trigger);
common::MsgCode qzptrdefine(common::Env& env, qzpow& owner, qzpta& table, qzptr& trigger);
common::MsgCode qzptrmsync(common::Env& env, qzpow& owner, qzptr& trigger);

// A stored unit's detail groups (kQzpsoStatus, kQzpsoSource, kQzpsoErrors,
// kQzpsoRefs, kQzpsoRefBy), each read once until the unit is invalidated.
common::MsgCode qzpsoattrs(common::Env& env, qzpow& owner, qzpso& unit, std::uint32_t groups);
// An object type's attributes (kQzptyAttributes) and methods (kQzptyMethods).
common::MsgCode qzptyattrs(common::Env& env, qzpow& owner, qzpso& type, std::uint32_t groups);

// Invalidations: the list is read again when next asked for, and the
// owner's listeners are told.
common::MsgCode qzpowlistinvalidate(common::Env& env, qzpow& owner, std::uint32_t lists);
// An object type's attributes and methods are read again when next asked
// for, and its listeners hear kQzptyEvInvalidated.
common::MsgCode qzptyinvalidate(common::Env& env, qzpso& type);

// The dictionary's name of a table or view, as a list element; null when
// the owner has none of that name.
qzpta* qzptafind(qzpow& owner, std::string_view name, bool view);

}  // namespace qz
