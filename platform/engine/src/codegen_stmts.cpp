// Code generation of statements: statement lists with their labels,
// assignments, conditions, loops, EXIT, GOTO, RETURN, RAISE and calls.
#include "codegen_impl.h"

namespace engine::vm::codegen {

// Turns statement trees into bytecode. stmts() walks one list, places its labels and hands the
// other nodes to stmt(), which calls back into stmts() for the bodies of IF, CASE and loops.
// Forward jumps are emitted without a target, kept in lists (ends, exits, waiting) and patched
// once the position is known. loops_ and labelCtx_ mirror the nesting at the current point, so
// each push needs its pop before the enclosing statement goes on. EXIT, GOTO and RETURN close the
// cursors of loops they leave before their jump or return is emitted.
void Gen::stmts(const Node* list) {
  if (!list) return;
  LabelCtx ctx;
  for (const Node* s = list->first; s; s = s->next) {
    if (s->kind == NodeKind::Label) ctx.labels.push_back({s->text, -1, 0, {}});
  }
  // Taken before ctx is moved into labelCtx_; afterwards its label list can't be relied on.
  const bool hasLabels = !ctx.labels.empty();
  // The number of loops around this list. A GOTO that lands here uses it to tell which loops it
  // leaves.
  ctx.loops = loops_.size();
  if (hasLabels) labelCtx_.push_back(std::move(ctx));
  for (const Node* s = list->first; s; s = s->next) {
    if (s->kind == NodeKind::Label) {
      pendingLabel_ = s->text;
      for (LabelCtx::Place& pl : labelCtx_.back().labels) {
        // With a repeated name, places already filled are passed over, so each label fills its own
        // entry.
        if (pl.name != s->text || pl.pc >= 0) continue;
        pl.pc = here();
        pl.depth = depth_;
        // GOTOs that came before the label get its position now, and its handler depth in operand
        // a, as a backward GOTO gets directly.
        for (std::uint32_t at : pl.waiting) {
          patch(at, here());
          p_->code[at].a = static_cast<std::uint16_t>(depth_);
        }
        pl.waiting.clear();
        break;
      }
      continue;
    }
    stmt(s);
    pendingLabel_ = {};
  }
  if (hasLabels) labelCtx_.pop_back();
}

// Generates one statement. Registers taken after mark are temporaries, and resetting next_ to mark
// at the end frees them for the next statement.
void Gen::stmt(const Node* s) {
  line_ = s->pos.line;
  markStop();
  const std::uint16_t mark = next_;
  switch (s->kind) {
    case NodeKind::NullStmt:
      emit(Opc::Nop);  // a statement of its own: a stop point on its line
      break;
    case NodeKind::Assign: {
      const Node* target = s->child(0);
      const Node* value = s->child(1);
      const Symbol* ts = symbolOf(target);
      auto loc = ts && target->kind == NodeKind::Ident ? locals_.find(ts) : locals_.end();
      resultInto(value, target->kind == NodeKind::Host ? nullptr : typeOfNode(target));
      // s := s || x appends in place (amortised).
      if (loc != locals_.end() && loc->second.owner == p_ && value->kind == NodeKind::Binary &&
          value->op == static_cast<std::uint16_t>(Op::Concat) && value->child(0)->kind == NodeKind::Ident &&
          symbolOf(value->child(0)) == ts && ts->type &&
          (ts->type->kind == TypeKind::Varchar || ts->type->kind == TypeKind::Long)) {
        // Only the right operand is evaluated, since the left one already sits in the target's
        // register.
        const std::uint16_t r = operand(value->child(1));
        emit(Opc::Append, loc->second.reg, r, typeIndex(ts->type) + 1u);
        break;
      }
      if (loc != locals_.end() && loc->second.owner == p_ && !needsCoerce(ts->type, u_->typeOf(value)) &&
          (value->kind == NodeKind::Binary || value->kind == NodeKind::NumberLit) && !integerArithmetic(value)) {
        expr(value, loc->second.reg);  // writes the target only at its last instruction
        break;
      }
      if (value->kind == NodeKind::Ident) {
        const std::uint16_t r = operand(value);  // a local is stored without a copy first
        // false warns assign() that r may be the source variable's own register: it is moved to a
        // fresh one before any Coerce, which would otherwise alter the source.
        assign(target, r, false, typeOfNode(value), value);
        break;
      }
      const std::uint16_t t = reg();
      expr(value, t);
      assign(target, t, true, typeOfNode(value), value);
      break;
    }
    case NodeKind::CallStmt: {
      const Node* c = s->child(0);
      const std::uint16_t t = reg();
      // Handles table methods used as statements, such as t.DELETE; what lands in t is dropped.
      if (composite(c, t) || !error_.empty()) break;
      if (c->kind == NodeKind::Call) {
        std::vector<const Node*> args;
        for (const Node* a = c->first->next; a; a = a->next) args.push_back(a);
        const Symbol* sym = symbolOf(c);
        if (!sym) sym = symbolOf(c->first);
        call(sym, c, std::move(args), t, false);
      } else {
        call(symbolOf(c), c, {}, t, false);
      }
      break;
    }
    case NodeKind::If: {
      std::vector<std::uint32_t> ends;
      for (const Node* arm = s->first; arm; arm = arm->next) {
        if (arm->kind == NodeKind::Arm) {
          line_ = arm->pos.line;
          markStop();
          // Taken when the condition is false, and patched to the next arm. In IF a THEN x; ELSIF
          // b THEN y; ELSE z; a false a goes to the test of b and a false b to z, while the jumps
          // after x and y both go past z.
          const std::uint32_t j = jumpUnless(arm->child(0));
          next_ = mark;
          stmts(arm->child(1));
          ends.push_back(emit(Opc::Jmp));
          patch(j, here());
        } else {
          stmts(arm->child(0));
        }
      }
      for (std::uint32_t e : ends) patch(e, here());
      break;
    }
    case NodeKind::Case: {
      const bool searched = s->has(kFlagSearched);
      const std::uint16_t sel = caseSelector(s, searched);
      std::vector<std::uint32_t> ends;
      bool hasElse = false;
      for (const Node* arm = s->first->next; arm; arm = arm->next) {
        if (arm->kind == NodeKind::Arm) {
          line_ = arm->pos.line;
          markStop();
          // Taken after the selector was computed, so resetting to inner frees an arm's test but
          // keeps sel for the later arms. Resetting to mark would let a body overwrite it.
          const std::uint16_t inner = next_;
          const std::uint32_t j = searched ? jumpUnless(arm->child(0)) : emit(Opc::JmpIfNot, caseTest(arm, searched, sel));
          next_ = inner;
          stmts(arm->child(1));
          ends.push_back(emit(Opc::Jmp));
          patch(j, here());
        } else {
          hasElse = true;
          stmts(arm->child(0));
        }
      }
      // Reached only when no arm matched, as the jumps that end the arms are patched past it.
      if (!hasElse) emit(Opc::CaseNotFound);
      for (std::uint32_t e : ends) patch(e, here());
      break;
    }
    case NodeKind::Loop: {
      LoopCtx ctx;
      ctx.label = pendingLabel_;
      ctx.depth = depth_;
      // Cleared before the body is generated, else a loop that opens the body would take this
      // label too.
      pendingLabel_ = {};
      switch (static_cast<LoopKind>(s->op)) {
        case LoopKind::Basic: {
          const std::uint32_t top = here();
          loops_.push_back(std::move(ctx));
          stmts(s->child(0));
          emit(Opc::Jmp, 0, top);
          break;
        }
        case LoopKind::While: {
          const std::uint32_t top = here();
          const std::uint32_t j = jumpUnless(s->child(0));
          next_ = mark;
          // The false condition leaves through the same list as EXIT, so both land behind the back
          // jump.
          ctx.exits.push_back(j);
          loops_.push_back(std::move(ctx));
          stmts(s->child(1));
          line_ = s->pos.line;
          emit(Opc::Jmp, 0, top);
          break;
        }
        case LoopKind::ForRange: {
          const bool rev = s->has(kFlagReverse);
          const std::uint16_t i = reg();
          const std::uint16_t lim = reg();
          // REVERSE swaps the bounds: for 1..3, i starts at 3 and lim is 1. Both are evaluated
          // once, ahead of top.
          expr(s->child(rev ? 1 : 0), i);
          expr(s->child(rev ? 0 : 1), lim);
          const Type* intType = baseType(TypeKind::Integer);
          emit(Opc::Coerce, i, typeIndex(intType));
          emit(Opc::Coerce, lim, typeIndex(intType));
          // Kept in exits as the way out when the loop has nothing to run. ForPrep and ForStep are
          // given only i, so they count on lim being allocated right after it.
          const std::uint32_t prep = emit(Opc::ForPrep, i, 0, rev ? 1 : 0);
          const std::size_t firstVar = p_->vars.size();
          if (const Symbol* idx = declared(s)) {
            // The index variable is the loop register itself, so the body reads the counter
            // without a copy.
            locals_[idx] = {p_, i};
            varFrom(idx, i);
          }
          const std::uint32_t top = here();
          ctx.exits.push_back(prep);
          loops_.push_back(std::move(ctx));
          stmts(s->child(2));
          line_ = s->pos.line;
          emit(Opc::ForStep, i, top, rev ? 1 : 0);
          closeVars(firstVar);
          break;
        }
        default:
          // The return below skips the shared patching and pop, so cursorLoop() has to deal with
          // the exits itself.
          cursorLoop(s, std::move(ctx));
          next_ = mark;
          return;
      }
      for (std::uint32_t e : loops_.back().exits) patch(e, here());
      loops_.pop_back();
      break;
    }
    case NodeKind::Exit: {
      LoopCtx* target = nullptr;
      for (auto it = loops_.rbegin(); it != loops_.rend(); ++it) {
        // Searched from the innermost loop outwards; without a label the first one found is taken.
        if (s->text.empty() || it->label == s->text) {
          target = &*it;
          break;
        }
      }
      if (!target) {
        fail(s, "EXIT outside a loop");
        return;
      }
      std::uint32_t skip = 0;
      const Node* cond = s->child(0);
      const bool when = cond && !cond->isEmpty();
      if (when) skip = jumpUnless(cond);
      // One EndHandler per handler level entered since the loop began: from depth 3 to a loop at
      // depth 1 that makes two. This follows the WHEN jump, so a false condition leaves handlers
      // and cursors alone.
      for (std::uint32_t d = target->depth; d < depth_; ++d) emit(Opc::EndHandler);
      closeLoopCursors(target);
      target->exits.push_back(emit(Opc::Jmp));
      if (when) patch(skip, here());
      break;
    }
    case NodeKind::Block: {
      body(s->child(0), s->child(1), s->child(2));
      break;
    }
    case NodeKind::Goto: {
      // The label of that name in the innermost enclosing statement list.
      LabelCtx::Place* target = nullptr;
      std::size_t loopsThere = 0;
      for (auto it = labelCtx_.rbegin(); it != labelCtx_.rend() && !target; ++it) {
        for (LabelCtx::Place& pl : it->labels) {
          if (pl.name == s->text) {
            target = &pl;
            loopsThere = it->loops;
            break;
          }
        }
      }
      if (!target) {
        fail(s, "GOTO without a reachable label");
        return;
      }
      // Cursor loops the jump leaves close their cursors.
      if (loopsThere < loops_.size()) closeLoopCursors(&loops_[loopsThere], false, true);
      if (target->pc >= 0) {
        emit(Opc::Goto, target->depth, static_cast<std::uint32_t>(target->pc));
      } else {
        // The label lies further on; stmts() fills in target and depth when it reaches it.
        target->waiting.push_back(emit(Opc::Goto));
      }
      break;
    }
    case NodeKind::Raise: {
      const Node* e = s->child(0);
      if (!e || e->isEmpty()) {
        emit(Opc::Reraise);
      } else {
        emit(Opc::Raise, 0, exceptionIndex(symbolOf(e)));
      }
      break;
    }
    case NodeKind::Return: {
      const Node* v = s->child(0);
      if (v && !v->isEmpty()) {
        const Type* rt = retType_.empty() ? nullptr : retType_.back();
        if (checked(rt, typeOfNode(v), v)) {
          // The value is read before the cursors are closed, since it may depend on a row of an
          // enclosing cursor loop.
          const std::uint16_t r = operand(v);
          closeLoopCursors(nullptr);
          emit(Opc::Return, r, 1);
          break;
        }
        // A value that needs a Coerce gets a register of its own, so a returned variable isn't
        // converted in place.
        const std::uint16_t t = reg();
        expr(v, t);
        emit(Opc::Coerce, t, typeIndex(rt));
        closeLoopCursors(nullptr);
        emit(Opc::Return, t, 1);
      } else {
        closeLoopCursors(nullptr);
        emit(Opc::Return);
      }
      break;
    }
    case NodeKind::Sql:
      sqlStatement(s);
      break;
    case NodeKind::Open:
      openStatement(s);
      break;
    case NodeKind::Fetch:
      fetchStatement(s);
      break;
    case NodeKind::Close:
      closeStatement(s);
      break;
    default:
      fail(s, std::string(nodeKindName(s->kind)) + " statements do not run yet");
      break;
  }
  next_ = mark;
  intoCall_ = nullptr;
}

}  // namespace engine::vm::codegen
