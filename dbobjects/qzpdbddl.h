// The database node follows the DDL its connection commits: each published
// object (db/ddl_event.h) marks for re-reading only the part of the model
// it can have changed, so the next ask reads that part again.
#pragma once

#include "db/ddl_event.h"

namespace qz {

class qzpdb;

// Units: the unit itself when the model holds it (a package's or type's
// specification takes its body along, a type its type record), else the
// owner's unit list; types and Java also their lists. Tables and views:
// an altered table's columns and triggers, else the list. Triggers: the
// triggers of the table that holds one of that name, else the owner's
// tables and views. Users and privileges: the owner list. An owner the
// model does not hold: the owner list.
void qzpdbddl(qzpdb& db, const db::DdlEvent& event);

}  // namespace qz
