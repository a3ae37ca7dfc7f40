// The frame every Java native runs in: Java is started (or the controller
// connected) on first use, the call runs in a local frame of its own, and
// a failure ends as EXCEPTION_THROWN (a Java exception, kept as the
// pending exception) or JAVA_ERROR (its message kept for LAST_ERROR).
#pragma once

#include "engine/native.h"
#include "packages/qzpjv.h"
#include "packages/qzpjvlink.h"

namespace qz {

// Makes the link when there is none; throws qzpjvfail when Java is not
// available (the next call tries again).
void qzpjvstart(qzpjv& jv);
// Records a failure and raises its exception into the caller.
void qzpjvraise(qzpjv& jv, engine::native::NativeCall& call, const qzpjvfail& failure);

template <class Body>
void qzpjvicd(qzpjv& jv, engine::native::NativeCall& call, Body&& body) {
  struct Leave {
    qzpjvlink* link = nullptr;
    ~Leave() {
      if (link) link->leave();
    }
  } leave;
  try {
    qzpjvstart(jv);
    jv.link->enter();
    leave.link = jv.link.get();
    body(*jv.link);
  } catch (const qzpjvfail& f) {
    qzpjvraise(jv, call, f);
  }
}

}  // namespace qz
