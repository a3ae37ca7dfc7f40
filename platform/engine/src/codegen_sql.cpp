// Code generation of embedded SQL, cursors and cursor attributes.
//
// A cursor is a register (or package slot) holding the handle of its open
// statement, NULL while closed. Each SQL statement gets an entry in the
// body's SQL table with its text (placeholders :1, :2 ... for the Halvec
// values, which are evaluated into consecutive registers and bound by
// position), so values never enter the text.
#include "codegen_impl.h"

namespace engine::vm::codegen {

// The declaration of an explicit cursor: its register starts closed.
void Gen::cursorDecl(const Node* d) {
  if (pkg_ >= 0) cursorOpener(d);
  const Symbol* sym = declared(d);
  if (!sym) return;  // the body of a cursor specified earlier: nothing to hold
  if (sym->has(kSymPackageLevel)) {
    const std::uint16_t mark = next_;
    const std::uint16_t t = reg();
    emit(Opc::LoadNull, t);
    p_->globals.push_back(s_.globalSlot(sym, static_cast<std::uint32_t>(pkg_)));
    emit(Opc::SetG, t, static_cast<std::uint32_t>(p_->globals.size() - 1));
    next_ = mark;
    return;
  }
  const std::uint16_t r = reg();
  emit(Opc::LoadNull, r);
  locals_[sym] = {p_, r};
}

const Symbol* Gen::cursorOf(const Node* c) const {
  const Node* name = c->kind == NodeKind::Call ? c->first : c;
  const Symbol* s = symbolOf(name);
  if (!s && c->kind == NodeKind::Call) s = symbolOf(c);
  return s && s->kind == SymbolKind::Cursor ? s : nullptr;
}

// Evaluates the Halvec values of an SQL statement into consecutive registers
// and adds its entry to the body's SQL table; answers the first register.
std::uint16_t Gen::sqlBinds(const Node* sql, SqlStatement desc, std::uint32_t& index) {
  std::vector<const Node*> binds;
  if (const Node* refs = sql->child(1)) {
    for (const Node* r = refs->first; r; r = r->next) {
      if (u_->isBind(sqlValueOf(r))) binds.push_back(sqlValueOf(r));
    }
  }
  if (binds.size() > 0xfff) fail(sql, "too many values in one SQL statement");
  desc.text = sqlTextRawBinds(
      sql, [this](const Node* r) { return u_->isBind(r); },
      [this](const Node* r) { return kindOf(r) == TypeKind::Raw || kindOf(r) == TypeKind::LongRaw; },
      [this](const Node* g) { return u_->sqlQualifier(g); });
  desc.binds = static_cast<std::uint16_t>(binds.size());
  if (u_ != p_->origin) desc.unit = u_;
  const std::uint16_t base = next_;
  for (std::size_t i = 0; i < binds.size(); ++i) reg();
  for (std::size_t i = 0; i < binds.size(); ++i) {
    expr(binds[i], static_cast<std::uint16_t>(base + i));
  }
  p_->sql.push_back(std::move(desc));
  index = static_cast<std::uint32_t>(p_->sql.size() - 1);
  if (index > 0xffff) fail(sql, "too many SQL statements in one body");
  return base;
}

// The values a row must have for these INTO targets: the fields of a single
// record target, else one per target.
std::uint16_t Gen::rowWidth(const Node* targets) const {
  std::uint16_t n = 0;
  for (const Node* t = targets ? targets->first : nullptr; t; t = t->next) ++n;
  if (n == 1) {
    const Type* t = typeOfNode(targets->first);
    if (t && t->kind == TypeKind::Record) return static_cast<std::uint16_t>(t->fields.size());
  }
  return n;
}

// A record of type `row` into R[rec], its fields from R[first]... converted
// to their types: a new record, or (not `fresh`) the record R[rec] holds,
// whose fields are written in place unless something else shares it.
void Gen::rowIntoRecord(const Type* row, std::uint16_t first, std::uint16_t rec, bool fresh) {
  const std::uint16_t mark = next_;
  if (fresh) emit(Opc::NewRecord, rec, static_cast<std::uint32_t>(row->fields.size()));
  const std::uint16_t v = reg();
  for (std::size_t i = 0; i < row->fields.size(); ++i) {
    const Type* ft = row->fields[i].type;
    std::uint16_t src = static_cast<std::uint16_t>(first + i);
    if (needsCoerce(ft, nullptr)) {
      emit(Opc::Move, v, src);
      emit(Opc::Coerce, v, typeIndex(ft));
      src = v;
    }
    emit(Opc::SetField, rec, static_cast<std::uint32_t>(i), src);
  }
  next_ = mark;
}

// Assigns a row read into R[first]... to INTO targets.
void Gen::intoTargets(const Node* targets, std::uint16_t first) {
  const Node* t0 = targets ? targets->first : nullptr;
  if (!t0) return;
  const Type* t = typeOfNode(t0);
  if (!t0->next && t && t->kind == TypeKind::Record) {
    if (t->fields.empty()) {
      fail(t0, "the fields of " + namePath(t0) + " are not known");
      return;
    }
    const std::uint16_t mark = next_;
    const std::uint16_t rec = reg();
    rowIntoRecord(t, first, rec);
    assign(t0, rec, true);
    next_ = mark;
    return;
  }
  // Every value is converted to its target's type before any target is
  // written, so a value that does not fit leaves all targets unchanged.
  std::uint16_t i = 0;
  for (const Node* n = t0; n; n = n->next, ++i) {
    const Type* tt = typeOfNode(n);
    if (tt && needsCoerce(tt, nullptr)) emit(Opc::Coerce, static_cast<std::uint16_t>(first + i), typeIndex(tt));
  }
  i = 0;
  for (const Node* n = t0; n; n = n->next, ++i) {
    assign(n, static_cast<std::uint16_t>(first + i), true, typeOfNode(n));
  }
}

void Gen::sqlStatement(const Node* s) {
  const auto kind = static_cast<SqlKind>(s->op);
  if (s->has(kFlagCurrentOf)) {
    // UPDATE/DELETE ... WHERE CURRENT OF c: the row c fetched last, named by
    // its address, which is bound after the statement's own values.
    const Node* refs = s->child(1);
    const Node* last = refs ? refs->first : nullptr;
    while (last && last->next) last = last->next;
    if (!last || !cursorOf(last)) {
      fail(s, "WHERE CURRENT OF names no cursor");
      return;
    }
    std::uint32_t index = 0;
    const std::uint16_t base = sqlBinds(s, SqlStatement{}, index);
    std::string& text = p_->sql[index].text;
    const std::string clause = "CURRENT OF " + namePath(last);
    const std::size_t at = text.rfind(clause);
    const std::uint16_t n = p_->sql[index].binds;
    if (at == std::string::npos || next_ != base + n) {
      fail(s, "WHERE CURRENT OF not understood");
      return;
    }
    text.replace(at, clause.size(), "ROWID = :" + std::to_string(n + 1));
    p_->sql[index].binds = static_cast<std::uint16_t>(n + 1);
    const std::uint16_t address = reg();
    const std::uint16_t mark = next_;
    emit(Opc::CurAttr, address, operand(last), kCurRowAddress);
    next_ = mark;
    emit(Opc::SqlExec, base, index, 0);
    return;
  }
  switch (kind) {
    case SqlKind::Commit:
    case SqlKind::Rollback:
    case SqlKind::Savepoint: {
      // COMMIT [WORK]; ROLLBACK [WORK] [TO [SAVEPOINT] s]; SAVEPOINT s.
      std::vector<std::string_view> words;
      for (std::size_t i = 0; i < s->text.size();) {
        std::size_t j = s->text.find(' ', i);
        if (j == std::string_view::npos) j = s->text.size();
        if (j > i) words.push_back(s->text.substr(i, j - i));
        i = j + 1;
      }
      TxnKind k = kind == SqlKind::Commit ? TxnKind::Commit : kind == SqlKind::Savepoint ? TxnKind::Savepoint : TxnKind::Rollback;
      std::string name;
      for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "WORK" || words[i] == "SAVEPOINT") continue;
        if (words[i] == "TO") {
          k = TxnKind::RollbackTo;
          continue;
        }
        if (k == TxnKind::RollbackTo || k == TxnKind::Savepoint) name = words[i];
        break;
      }
      if ((k == TxnKind::RollbackTo || k == TxnKind::Savepoint) && name.empty()) {
        fail(s, "savepoint name missing");
        return;
      }
      if (name.size() > 1 && name.front() == '"') name = name.substr(1, name.size() - 2);
      emit(Opc::SqlTxn, 0, constant(Value::text(name)), static_cast<std::uint32_t>(k));
      return;
    }
    case SqlKind::SelectInto: {
      const Node* into = s->child(0);
      SqlStatement desc;
      desc.selectInto = true;
      desc.columns = rowWidth(into);
      std::uint32_t index = 0;
      const std::uint16_t base = sqlBinds(s, std::move(desc), index);
      const std::uint16_t out = next_;
      for (std::uint16_t i = 0; i < p_->sql[index].columns; ++i) reg();
      emit(Opc::SqlExec, base, index, out);
      intoTargets(into, out);
      return;
    }
    default: {
      std::uint32_t index = 0;
      const std::uint16_t base = sqlBinds(s, SqlStatement{}, index);
      emit(Opc::SqlExec, base, index, 0);
      return;
    }
  }
}

// Opens cursor `cur` into R[reg]: its parameters from the actuals of `args`
// (a Call, or null), their defaults otherwise, then its query's values.
void Gen::openCursor(const Symbol* cur, const Node* args, std::uint16_t r) {
  const Node* decl = cur->decl;
  const Node* query = decl && decl->kind == NodeKind::CursorDecl ? decl->child(2) : nullptr;
  const CheckedUnit* owner = cur->unit;
  if ((!query || query->isEmpty()) && owner && u_->spec.get() == owner) {
    // A specification's cursor completed in this package body: its query
    // (and its parameters) are the body's.
    if (const Node* completed = completingCursor(cur)) {
      decl = completed;
      query = completed->child(2);
      owner = u_;
    }
  }
  // A package cursor given with its row type only, opened from another
  // unit: its query is the package body's, reached at run time through the
  // body's opener (as a call reaches a subprogram's body), so the body
  // loaded last is the one used.
  const bool viaBody = (!query || query->isEmpty()) && owner && owner != u_ && owner != u_->spec.get() &&
                       cur->has(kSymPackageLevel);
  if (!viaBody && (!query || query->isEmpty() || !owner)) {
    fail(args ? args : decl, "cursor " + std::string(cur->name) + " is declared where its query cannot run yet");
    return;
  }
  // A cursor of another unit (a package specification's, opened from its
  // body or from any other unit): its parameters' defaults and its query
  // are generated as checked in the declaring unit, the actuals as here.
  const CheckedUnit* here = u_;
  if (owner != u_) {
    for (const Symbol& sym : owner->symbols) {
      if (sym.kind == SymbolKind::Parameter && sym.decl && !declOf_.count(sym.decl)) declOf_[sym.decl] = &sym;
    }
  }
  const std::size_t n = cur->params.size();
  const std::uint16_t handle = viaBody ? reg() : 0;  // the opener's first argument
  std::vector<const Node*> actual(n, nullptr);
  std::size_t pos = 0;
  for (const Node* a = args ? args->first->next : nullptr; a; a = a->next) {
    if (a->kind == NodeKind::NamedArg) {
      for (std::size_t i = 0; i < n; ++i) {
        if (cur->params[i].name == a->text) actual[i] = a->child(0);
      }
    } else if (pos < n) {
      actual[pos++] = a;
    }
  }
  const std::uint16_t base = next_;
  for (std::size_t i = 0; i < n; ++i) reg();
  const Node* plist = decl->child(0);
  for (std::size_t i = 0; i < n; ++i) {
    const auto pr = static_cast<std::uint16_t>(base + i);
    const Node* pnode = plist ? plist->child(i) : nullptr;
    const Node* value = actual[i] ? actual[i] : (pnode ? pnode->child(1) : nullptr);
    if (value && !value->isEmpty()) {
      u_ = actual[i] ? here : owner;
      expr(value, pr);
      u_ = here;
    } else {
      emit(Opc::LoadNull, pr);
    }
    if (needsCoerce(cur->params[i].type, nullptr)) emit(Opc::Coerce, pr, typeIndex(cur->params[i].type));
    if (const Symbol* ps = pnode ? declared(pnode) : nullptr) locals_[ps] = {p_, pr};
  }
  if (viaBody) {
    const std::uint16_t result = reg();
    emit(Opc::Move, handle, r);
    Callee c;
    c.symbol = cur;
    c.unitName = owner->name;
    p_->callees.push_back(std::move(c));
    emit(Opc::Call, handle, static_cast<std::uint32_t>(p_->callees.size() - 1));
    emit(Opc::Move, r, result);
    return;
  }
  SqlStatement desc;
  desc.packageCursor = cur->has(kSymPackageLevel);
  std::uint32_t index = 0;
  u_ = owner;
  const std::uint16_t binds = sqlBinds(query, std::move(desc), index);
  u_ = here;
  emit(Opc::CurOpen, r, index, binds);
}

// The opener of a specification's cursor completed in this package body, for
// other units: a function of the cursor's handle and parameters that opens
// the body's query into that handle (6511 when it is open) and answers it.
void Gen::cursorOpener(const Node* d) {
  const Symbol* cur = u_->spec && u_->spec->visible ? u_->spec->visible->find(d->text) : nullptr;
  const Node* query = d->child(2);
  if (!cur || cur->kind != SymbolKind::Cursor || !cur->decl || !query || query->isEmpty() ||
      completingCursor(cur) != d)
    return;
  const Node* specQuery = cur->decl->kind == NodeKind::CursorDecl ? cur->decl->child(2) : nullptr;
  if (specQuery && !specQuery->isEmpty()) return;  // runs as declared in the specification
  Saved saved{p_, next_, loops_, depth_};
  Proto* p = begin(u_->name + "." + std::string(d->text), nullptr);
  s_.bindBody(cur->decl, p);
  line_ = d->pos.line;
  p->function = true;
  const std::uint16_t h = reg();
  p->modes.push_back(static_cast<std::uint8_t>(ParamMode::In));
  const Node* plist = d->child(0);
  for (const Node* prm = plist ? plist->first : nullptr; prm; prm = prm->next) {
    const std::uint16_t r = reg();
    if (const Symbol* ps = declared(prm)) locals_[ps] = {p, r};
    p->modes.push_back(static_cast<std::uint8_t>(ParamMode::In));
  }
  p->nparams = static_cast<std::uint16_t>(p->modes.size());
  SqlStatement desc;
  desc.packageCursor = true;
  std::uint32_t index = 0;
  const std::uint16_t binds = sqlBinds(query, std::move(desc), index);
  emit(Opc::CurOpen, h, index, binds);
  emit(Opc::Return, h, 1);
  closeVars(0);
  p_ = saved.p;
  next_ = saved.next;
  loops_ = std::move(saved.loops);
  depth_ = saved.depth;
}

// The cursor declaration of this package body that completes the
// specification's cursor `cur` (one of the body's own declarations, not a
// cursor of that name nested in a subprogram), or null.
const Node* Gen::completingCursor(const Symbol* cur) const {
  const Node* root = u_->tree ? u_->tree->root : nullptr;
  const Node* pkg = root ? root->child(1) : nullptr;
  if (!pkg || pkg->kind != NodeKind::Package || !pkg->has(kFlagBody)) return nullptr;
  const Node* list = pkg->child(0);
  for (const Node* d = list ? list->first : nullptr; d; d = d->next) {
    if (d->kind != NodeKind::CursorDecl || d->text != cur->name) continue;
    const Node* q = d->child(2);
    if (q && !q->isEmpty()) return d;
  }
  return nullptr;
}

void Gen::openStatement(const Node* s) {
  const Node* c = s->child(0);
  const Symbol* cur = cursorOf(c);
  if (!cur) {
    fail(c, "OPEN of something that is not a cursor");
    return;
  }
  const Node* name = c->kind == NodeKind::Call ? c->first : c;
  const std::uint16_t r = operand(name);
  openCursor(cur, c->kind == NodeKind::Call ? c : nullptr, r);
  storeBack(name, r);
}

void Gen::fetchStatement(const Node* s) {
  const Node* c = s->child(0);
  if (!cursorOf(c)) {
    fail(c, "FETCH from something that is not a cursor");
    return;
  }
  const Node* targets = s->child(1);
  const std::uint16_t width = rowWidth(targets);
  const std::uint16_t r = operand(c);
  const std::uint16_t found = next_;
  for (std::uint16_t i = 0; i <= width; ++i) reg();
  emit(Opc::CurFetch, r, width, found);
  const std::uint32_t skip = emit(Opc::JmpIfNot, found);
  intoTargets(targets, static_cast<std::uint16_t>(found + 1));
  patch(skip, here());
}

void Gen::closeStatement(const Node* s) {
  const Node* c = s->child(0);
  if (!cursorOf(c)) {
    fail(c, "CLOSE of something that is not a cursor");
    return;
  }
  const std::uint16_t r = operand(c);
  emit(Opc::CurClose, r, 0);
  storeBack(c, r);
}

// Cursor loops are left by EXIT (to `target` or beyond), GOTO or RETURN
// (target null): every cursor loop being left closes its cursor.
void Gen::closeLoopCursors(const LoopCtx* target, bool none, bool inclusive) {
  if (none) return;
  for (auto it = loops_.rbegin(); it != loops_.rend(); ++it) {
    if (&*it == target && !inclusive) break;
    if (it->cursor >= 0) emit(Opc::CurClose, static_cast<std::uint32_t>(it->cursor), 1);
    if (&*it == target) break;
  }
}

// FOR r IN c[(args)] LOOP / FOR r IN (query) LOOP: opens the cursor, fetches
// each row into the loop record and closes the cursor at the end, on EXIT
// and RETURN, and when an exception leaves the loop.
void Gen::cursorLoop(const Node* s, LoopCtx ctx) {
  const bool query = static_cast<LoopKind>(s->op) == LoopKind::ForQuery;
  const Symbol* recSym = declared(s);
  const Type* row = recSym ? recSym->type : nullptr;
  if (!row || row->kind != TypeKind::Record || row->fields.empty()) {
    fail(s, "the row of this cursor loop is not known (its query was not described)");
    return;
  }
  const Node* c = s->child(0);
  const Node* name = c->kind == NodeKind::Call ? c->first : c;
  const Symbol* cur = query ? nullptr : cursorOf(c);
  if (!query && !cur) {
    fail(c, "FOR loop over something that is not a cursor");
    return;
  }
  const std::uint16_t r = query ? reg() : operand(name);
  const std::uint16_t rec = reg();
  const auto width = static_cast<std::uint16_t>(row->fields.size());
  const std::uint16_t found = next_;
  for (std::uint16_t i = 0; i <= width; ++i) reg();
  if (query) {
    emit(Opc::LoadNull, r);
    std::uint32_t index = 0;
    const std::uint16_t mark = next_;
    const std::uint16_t binds = sqlBinds(c, SqlStatement{}, index);
    emit(Opc::CurOpen, r, index, binds);
    next_ = mark;
  } else {
    const std::uint16_t mark = next_;
    openCursor(cur, c->kind == NodeKind::Call ? c : nullptr, r);
    next_ = mark;
    storeBack(name, r);
  }
  if (recSym) locals_[recSym] = {p_, rec};
  emit(Opc::NewRecord, rec, width);
  // The loop's record is a local of the frame while the loop runs, as a
  // numeric loop's index is: the debugger lists it.
  const std::size_t firstVar = p_->vars.size();
  if (recSym) varFrom(recSym, rec);
  const std::uint32_t start = here();
  const std::uint32_t top = here();
  emit(Opc::CurFetch, r, width, found);
  ctx.exits.push_back(emit(Opc::JmpIfNot, found));
  // The loop's record, made once before the loop, takes each row in place
  // (made anew only when the body left no record there).
  {
    const std::uint16_t mark = next_;
    const std::uint16_t gone = reg();
    emit(Opc::IsNull, gone, rec);
    const std::uint32_t have = emit(Opc::JmpIfNot, gone);
    emit(Opc::NewRecord, rec, width);
    patch(have, here());
    next_ = mark;
  }
  rowIntoRecord(row, static_cast<std::uint16_t>(found + 1), rec, false);
  ctx.cursor = r;
  loops_.push_back(std::move(ctx));
  stmts(s->child(1));
  line_ = s->pos.line;
  emit(Opc::Jmp, 0, top);
  closeVars(firstVar);
  const std::uint32_t end = here();
  for (std::uint32_t e : loops_.back().exits) patch(e, here());
  loops_.pop_back();
  emit(Opc::CurClose, r, 1);
  if (!query) storeBack(name, r);
  const std::uint32_t skip = emit(Opc::Jmp);
  // An exception leaving the loop closes the cursor on its way out.
  HandlerEntry h{start, end, here(), depth_};
  emit(Opc::CurClose, r, 1);
  if (!query) storeBack(name, r);
  emit(Opc::Reraise, 1);  // the error keeps its place in the loop
  p_->handlers.push_back(h);
  patch(skip, here());
}

// %FOUND, %NOTFOUND, %ISOPEN and %ROWCOUNT of a cursor or of SQL.
bool Gen::cursorAttr(const Node* e, std::uint16_t dst) {
  CursorAttr a;
  if (e->text == "FOUND") a = CursorAttr::Found;
  else if (e->text == "NOTFOUND") a = CursorAttr::NotFound;
  else if (e->text == "ISOPEN") a = CursorAttr::IsOpen;
  else if (e->text == "ROWCOUNT") a = CursorAttr::RowCount;
  else return false;
  const Node* prefix = e->first;
  if (prefix->kind == NodeKind::Ident && prefix->text == "SQL" && !cursorOf(prefix)) {
    emit(Opc::CurAttr, dst, 0, static_cast<std::uint32_t>(a) + 4u);
    return true;
  }
  if (!cursorOf(prefix)) return false;
  const std::uint16_t mark = next_;
  const std::uint16_t r = operand(prefix);
  emit(Opc::CurAttr, dst, r, static_cast<std::uint32_t>(a));
  next_ = mark;
  return true;
}

// Host variables :NAME, read and written through the session's host values
// (the :NEW and :OLD rows of triggers are records, not host variables).
void Gen::hostRead(const Node* h, std::uint16_t dst) {
  if (symbolOf(h)) {
    fail(h, "trigger rows do not run yet");
    return;
  }
  emit(Opc::HostGet, dst, constant(Value::text(h->text)));
}

void Gen::hostWrite(const Node* h, std::uint16_t src) {
  if (symbolOf(h)) {
    fail(h, "trigger rows do not run yet");
    return;
  }
  emit(Opc::HostSet, src, constant(Value::text(h->text)));
}

}  // namespace engine::vm::codegen
