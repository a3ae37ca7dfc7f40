// The declaration formatter: writes a subprogram of a unit's program tree back as the declaration a package.
#include "units/qzndecl.h"

#include <algorithm>
#include <cctype>

#include "common/env.h"
#include "engine/ast.h"
#include "engine/parser.h"
#include "units/qzplustd.h"
#include "units/qzpns.h"
#include "units/qzppu.h"

namespace qz {

namespace {

using engine::Node;
using engine::NodeKind;

// Text written at a cursor with a fixed room: what does not fit is dropped,
// never a partial UTF-8 character.
class Cursor {
 public:
  // The room counts a terminator, so 4096 keeps at most 4095 bytes; 0 is handled apart because 0 -
  // 1 would wrap to a huge unsigned value.
  explicit Cursor(std::size_t room) : room_(room == 0 ? 0 : room - 1) {}
  void put(std::string_view s) {
    if (full_) return;
    if (text_.size() + s.size() <= room_) {
      text_ += s;
      return;
    }
    // The loop backs off while the first dropped byte is a continuation byte. With one byte left
    // and a two-byte character to write, fit goes from 1 to 0 and nothing of it is kept.
    std::size_t fit = room_ - text_.size();
    while (fit > 0 && (static_cast<unsigned char>(s[fit]) & 0xC0) == 0x80) --fit;
    text_.append(s.substr(0, fit));
    // Once something was cut, later pieces are dropped even if they would fit, so the result stays
    // a plain prefix of the full text.
    full_ = true;
  }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
  std::size_t room_;
  bool full_ = false;
};

// Bytes from 0x80 up count as word characters, so a multi-byte UTF-8 character does not split a
// name.
bool wordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool sameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

class Writer {
 public:
  Writer(std::string_view source, const QznPrefixRule& prefixes, std::size_t room)
      : source_(source), prefixes_(prefixes), out_(room) {}
  Cursor& out() { return out_; }

  // A name as the source spells it: the tree keeps unquoted names in upper
  // case, so the spelling is looked for among the first words from `from`.
  void name(const Node& n, std::size_t from, int words = 1) {
    if (n.has(engine::kFlagQuoted)) {
      std::string q = "\"";
      for (char c : n.text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
      out_.put(q + "\"");
      return;
    }
    out_.put(spelling(n.text, from, words));
  }
  void name(const Node& n) { name(n, n.pos.offset); }

  // The first of `words` tokens from `from` that spells the name: a word
  // equal to it but for case, or a quoted name equal to it (quotes kept).
  std::string_view spelling(std::string_view text, std::size_t from, int words) const {
    // Reading FUNCTION GetName from its keyword, GETNAME fails against the first word and matches
    // the second, which is returned as GetName.
    std::size_t at = from;
    for (int w = 0; w < words && at < source_.size(); ++w) {
      while (at < source_.size() && !wordChar(source_[at]) && source_[at] != '"') ++at;
      std::size_t end = at;
      if (at < source_.size() && source_[at] == '"') {
        for (end = at + 1; end < source_.size(); ++end)
          if (source_[end] == '"') {
            // A doubled quote belongs to the name and is stepped over; a single one ends it.
            if (end + 1 < source_.size() && source_[end + 1] == '"') ++end;
            else break;
          }
        end = std::min(end + 1, source_.size());
        std::string inner;
        // Undoes the doubling before comparing, since the tree's text holds a quote once: "a""b"
        // in the source is compared as a"b.
        for (std::size_t i = at + 1; i + 1 < end; ++i) {
          inner += source_[i];
          if (source_[i] == '"') ++i;
        }
        if (inner == text) return source_.substr(at, end - at);
      } else {
        while (end < source_.size() && wordChar(source_[end])) ++end;
        if (sameWord(source_.substr(at, end - at), text)) return source_.substr(at, end - at);
      }
      at = end;
    }
    // Without a match the tree's own text serves. The result may view the source or the node, so
    // it is good only while both live.
    return text;
  }

  // A type name: a simple name, a selected name whose package prefix is
  // dropped when the rule says so, or an attribute (%TYPE, %ROWTYPE) of one.
  void typeName(const Node* n) {
    if (!n) return wrong();
    switch (n->kind) {
      case NodeKind::Ident: return name(*n);
      case NodeKind::Dot: {
        const Node* prefix = n->child(0);
        if (!prefix) return wrong();
        if (prefix->kind == NodeKind::Ident) {
          // Only an unquoted prefix can be dropped, and only if a rule is set and answers true:
          // with STANDARD left out, STANDARD.NUMBER is written as NUMBER.
          if (prefix->has(engine::kFlagQuoted) || !prefixes_ || !prefixes_(prefix->text)) {
            name(*prefix);
            out_.put(".");
          }
        } else if (prefix->kind == NodeKind::Dot) {
          typeName(prefix);
          out_.put(".");
        } else {
          return wrong();
        }
        // The selector is the last word of the selected name.
        const std::size_t end = n->end >= n->text.size() ? n->end - n->text.size() : 0;
        // The search starts the selector's length before the node's end: for pkg.Type ending at
        // offset 18, TYPE has 4 bytes, so it starts at 14 and finds Type.
        return out_.put(spelling(n->text, end, 1));
      }
      case NodeKind::Attr:
        typeName(n->child(0));
        out_.put("%");
        return out_.put(n->text);
      default: return wrong();
    }
  }

  void typeRef(const Node* t) {
    if (!t || t->kind != NodeKind::TypeRef) return wrong();
    if (t->has(engine::kFlagRef)) out_.put("REF ");
    typeName(t->child(0));
  }

  void param(const Node* p) {
    if (!p || p->kind != NodeKind::Param) return wrong();
    name(*p);
    switch (static_cast<engine::ParamMode>(p->op)) {
      case engine::ParamMode::Out: out_.put(" OUT "); break;
      case engine::ParamMode::InOut: out_.put(" IN OUT "); break;
      // Any mode other than OUT and IN OUT is spelled out as IN, so the text states a mode for
      // each parameter.
      default: out_.put(" IN "); break;
    }
    typeRef(p->child(0));
  }

  void declaration(const Node* s) {
    if (!s || s->kind != NodeKind::Subprogram) return wrong();
    const bool function = static_cast<engine::SubprogramKind>(s->op) == engine::SubprogramKind::Function;
    out_.put(function ? "FUNCTION " : "PROCEDURE ");
    // Up to three words, such as the keyword, may stand before the name. Looking at one word only
    // would stop at FUNCTION and fall back to the tree's spelling.
    name(*s, s->pos.offset, 4);
    const Node* params = s->child(0);
    // A missing or empty list writes no parentheses at all, giving PROCEDURE p; for a procedure
    // without parameters.
    const bool any = params && params->kind == NodeKind::ParamList && params->childCount() > 0;
    if (any) {
      out_.put(" (");
      bool first = true;
      for (const Node* p = params->first; p; p = p->next) {
        if (!first) out_.put(", ");
        first = false;
        param(p);
      }
      out_.put(")");
    }
    if (function) {
      out_.put(" RETURN ");
      typeRef(s->child(1));
    }
    out_.put(";");
  }

 private:
  // Marks the place and lets the writing go on; no error is pushed, so the callers still return 0.
  void wrong() { out_.put("???"); }

  std::string_view source_;
  // Held by reference, as the source is held as a view: both must outlive the writer.
  const QznPrefixRule& prefixes_;
  Cursor out_;
};

common::MsgCode nullNode(common::Env& env) {
  env.errors().push(kQznNullNode);
  return kQznNullNode;
}


}  // namespace

QznPrefixRule qznsessionprefixes(qzpcx& cx) {
  // The session is captured by reference and its current namespace read at each call, so the rule
  // follows a change of namespace but must not outlive the session.
  return [&cx](std::string_view package) {
    // A failed lookup is an ordinary answer here; its errors go to this local environment instead
    // of the caller's.
    common::Env quiet;
    qzppu* u = qzpns05pufind(quiet, cx.currentNamespace, package, kQzppuPackageSpec);
    // A session's own package called STANDARD is found here but is not built in, so its prefix
    // stays unless it is a standard extension.
    if (u) return (u->is(kQzppuBuiltin) && (package == "STANDARD" || package == "X$STANDARD")) ||
                  qzpluisstdextension(cx, *u);
    return package == "STANDARD" || package == "X$STANDARD";
  };
}

common::MsgCode qznsdformat(common::Env& env, const engine::Node* subprogram, std::string_view source,
                            const QznPrefixRule& prefixes, std::string& out, std::size_t room) {
  // On this path the caller's output string is left as it was.
  if (!subprogram) return nullNode(env);
  Writer w(source, prefixes, room);
  w.declaration(subprogram);
  out = w.out().take();
  return 0;
}

common::MsgCode qznasformat(common::Env& env, const engine::Node* param, std::string_view source,
                            const QznPrefixRule& prefixes, std::string& out, std::size_t room) {
  if (!param) return nullNode(env);
  Writer w(source, prefixes, room);
  w.param(param);
  out = w.out().take();
  return 0;
}

std::string_view qznlisted(std::string_view declaration) {
  const std::size_t blank = declaration.find(' ');
  // In "FUNCTION f (a IN NUMBER) RETURN NUMBER;" the first blank is at 8, so the view starts at 9,
  // on f. It points into the caller's text.
  return blank == std::string_view::npos ? declaration : declaration.substr(blank + 1);
}

std::optional<std::vector<QznSubprogram>> qznsubprograms(common::Env& env, std::string_view source,
                                                        const QznPrefixRule& prefixes) {
  engine::ParseResult parsed = engine::parseUnit("", source, "");
  const Node* unit = parsed.tree ? parsed.tree->root : nullptr;
  const Node* body = unit ? unit->child(1) : nullptr;
  if (!body) return std::nullopt;
  // These point into the parsed tree, so they are used up before the parse result goes; what the
  // list returns is copied into strings.
  std::vector<const Node*> subprograms;
  if (body->kind == NodeKind::Subprogram) {
    subprograms.push_back(body);
  } else if (body->kind == NodeKind::Package) {
    // Only the package's direct declarations are walked; a subprogram nested inside another is not
    // listed.
    if (const Node* decls = body->child(0))
      for (const Node* d = decls->first; d; d = d->next)
        if (d->kind == NodeKind::Subprogram) subprograms.push_back(d);
  } else {
    // A unit of another kind did parse, so the answer is an empty list rather than null.
    return std::vector<QznSubprogram>{};
  }
  std::vector<QznSubprogram> list;
  for (const Node* s : subprograms) {
    QznSubprogram item;
    item.name = std::string(s->text);
    item.kind = static_cast<engine::SubprogramKind>(s->op) == engine::SubprogramKind::Function ? 2 : 1;
    if (const Node* params = s->child(0))
      for (const Node* p = params->first; p; p = p->next) {
        // As the source spells it, as the declaration writes it.
        Writer w(parsed.tree->source, prefixes, 4096);
        // The tree's own source is used because the node offsets count from its start.
        w.name(*p);
        item.params.push_back(w.out().take());
      }
    if (qznsdformat(env, s, parsed.tree->source, prefixes, item.declaration)) return std::nullopt;
    list.push_back(std::move(item));
  }
  return list;
}

}  // namespace qz
