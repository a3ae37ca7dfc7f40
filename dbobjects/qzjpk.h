// The Java package tree of an owner, read from the dictionary one level at
// a time: a package's sub-packages (USER_JAVA_PACKAGES) and the classes
// directly in it (USER_PKG_PROGUNITS), each list on first demand and kept
// until the owner's Java packages are invalidated (Java DDL does that),
// which makes the whole tree and every class's details read again. Also
// the order of fields and methods of a class.
#pragma once

#include "common/msgcode.h"
#include "dbobjects/qzpow.h"

namespace common { class Env; }

namespace qz {

// The owner's root package, after whatever an invalidation of the owner's
// Java packages asks for.
qzjpk& qzpowjroot(qzpow& owner);

// Sub-packages and classes of a package of the owner's tree. Each answers
// 0 or the code of the failure (its message pushed); a failed read leaves
// the list unsynced, so the next ask reads again.
common::MsgCode qzjpkspsync(common::Env& env, qzpow& owner, qzjpk& package);
common::MsgCode qzjpkjpsync(common::Env& env, qzpow& owner, qzjpk& package);

// Both lists of the package and of every package below it are read again
// when next asked for, and every class's details too.
void qzjpkinvalidate(qzjpk& package);

// The sub-package of that name, once the sub-packages were read; null when none.
qzjpk* qzjpkfind(qzjpk& package, std::string_view name);

// The last part of a class's whole name ("C" of "a/b/C").
std::string_view qzjpkshortname(std::string_view longName);

// Comparisons without case folding: fields by name, then type; methods by
// name, then return type when both have one (else equal).
int qzjrfcompnames(const qzjrf& a, const qzjrf& b);
int qzjrmcompnames(const qzjrm& a, const qzjrm& b);

}  // namespace qz
