// QNT_PROF: named stopwatch timers of the session.
#include "packages/qzdop.h"

#include <memory>
#include <string>

#include "common/hash.h"
#include "exec/qzpxc.h"
#include "foundation/qzpcx.h"
#include "packages/qzdpk.h"

namespace qz {

namespace {

using engine::native::NativeCall;

enum : std::int32_t { kCreate = 1, kDestroy = 2, kStart = 3, kStop = 4, kReset = 5 };

qzpxctimer* findTimer(qzpcx& cx, std::string_view name) {
  return cx.profilerTimers ? static_cast<qzpxctimer*>(cx.profilerTimers->find(name)) : nullptr;
}

void timerOp(qzpcx& cx, NativeCall& c) {
  std::int32_t op = 0;
  std::string name;
  c.getInteger(0, op);
  if (!c.getText(1, name)) return c.raise(kQzdopBadTimer);
  if (!cx.profilerTimers) return c.raise(kQzdpkToolError);
  common::HashTable<void>& table = *cx.profilerTimers;
  qzpxctimer* t = nullptr;
  if (op != kCreate && !(t = findTimer(cx, name))) return c.raise(kQzdopBadTimer);
  std::uintptr_t& running = cx.profilerWord;
  switch (op) {
    case kCreate: {
      auto timer = std::make_unique<qzpxctimer>();
      // A name already present is refused by the table: the timer it names
      // stays as it is.
      if (!table.insert(name, timer.get(), [](void* p) { delete static_cast<qzpxctimer*>(p); }))
        return c.raise(kQzdpkToolError);
      timer.release();
      break;
    }
    case kDestroy:
      if (t->state == kQzpxcTimerRunning) --running;
      table.remove(name);
      break;
    case kStart:
      // Starting a running timer changes nothing: the count stays exact.
      if (t->state != kQzpxcTimerRunning) {
        ++running;
        t->state = kQzpxcTimerRunning;
      }
      break;
    case kStop:
      // Only a running timer stops; it is credited the current slice.
      if (t->state == kQzpxcTimerRunning) {
        --running;
        t->state = kQzpxcTimerStopPending;
      }
      break;
    case kReset:
      t->us = 0;
      break;
    default:
      break;
  }
  // End the slice here so that the run loop credits the time up to this
  // operation; the run-again flag makes the loop continue without a stop.
  if (qzpxc* xc = cx.running) {
    xc->flags |= kQzpxcBySend | kQzpxcRunAgain;
    if (qzpxcsuspend(*cx.env, *xc, {})) c.raise(kQzdpkToolError);
  }
}

void elapsedTime(qzpcx& cx, NativeCall& c) {
  std::string name;
  if (!c.getText(0, name)) return c.raise(kQzdopBadTimer);
  const qzpxctimer* t = findTimer(cx, name);
  if (!t) return c.raise(kQzdopBadTimer);
  const std::uint64_t ms = t->us / 1000;
  c.setInteger(c.resultIndex(), ms > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(ms));
}

}  // namespace

engine::native::NativeTable qzdopicds(qzpcx& cx) {
  qzpcx* p = &cx;
  return {
      [p](NativeCall& c) { elapsedTime(*p, c); },
      [p](NativeCall& c) { timerOp(*p, c); },
  };
}

}  // namespace qz
