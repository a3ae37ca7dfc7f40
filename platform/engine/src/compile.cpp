// The compile entry: parse, check, and collect messages, dependencies and the
// specification's signature.
#include "engine/compile.h"

#include "analyzer.h"
#include "engine/vm.h"

namespace engine {

namespace sema {

// Turns a unit's text into a CompileResult: compileUnit parses, replays the parser's diagnostics
// through a Reporter, runs the Analyzer unless the tree holds a Java unit, then adds the signature
// and closing message 0. The Reporter appends a message to the result's list and also hands it to
// the sink, if one is set. report and fatal go silent once stopped_ is set; pass does not look at
// it, so the summary still comes out after a fatal stop.
void Reporter::pass(const Diagnostic& d) {
  out_.push_back(d);
  if (sink_) sink_(d);
}

void Reporter::report(int number, SourcePos pos, std::string detail) {
  if (stopped_) return;
  const MessageInfo* info = findMessage(number);
  Diagnostic d;
  d.number = number;
  // A number without an entry in the message table is treated as an error and gets the text
  // "message N".
  d.second = static_cast<std::uint32_t>(info ? info->severity : Severity::Error);
  d.line = pos.line;
  d.column = pos.column;
  d.offset = pos.offset;
  d.text = info ? std::string(info->text) : "message " + std::to_string(number);
  if (!detail.empty()) {
    d.text += ": ";
    d.text += detail;
  }
  const bool error = d.isError();
  pass(d);
  // Warnings leave the count alone, as error is tested first. With maxErrors_ 3 and errors_ at 2,
  // the next error is still passed, the count becomes 3, message 900 follows and later reports are
  // dropped.
  if (error && ++errors_ >= maxErrors_) {
    const MessageInfo* f = findMessage(900);
    pass(Diagnostic{900, static_cast<std::uint32_t>(Severity::Fatal), pos.line, pos.column, pos.offset,
                    std::string(f->text)});
    if (conversions_) conversions_->push_back(ConversionReport{25, pos.line, pos.column, pos.offset, {}});
    stopped_ = true;
  }
}

void Reporter::fatal(SourcePos pos, std::string_view why) {
  if (stopped_) return;
  const MessageInfo* f = findMessage(900);
  pass(Diagnostic{900, static_cast<std::uint32_t>(Severity::Fatal), pos.line, pos.column, pos.offset,
                  std::string(f->text) + ": " + std::string(why)});
  if (conversions_) conversions_->push_back(ConversionReport{25, pos.line, pos.column, pos.offset, {}});
  stopped_ = true;
}

std::vector<Dependency> Analyzer::dependencies() const {
  std::vector<Dependency> out;
  for (const auto& [owner, name] : depOrder_) {
    std::string key = owner + '.' + name;
    auto it = unitCache_.find(key);
    // A null entry is a name that gave no unit; there is nothing to sign, so it yields no
    // dependency.
    if (it == unitCache_.end() || !it->second) continue;
    out.push_back(Dependency{owner, it->second->name, specSignature(*it->second)});
  }
  return out;
}

}  // namespace sema

namespace {

// The closing message 0: how many errors and warnings the compile found.
void summarize(CompileResult& result, sema::Reporter& reporter) {
  // The counts are taken before pass appends, so message 0 is not part of them.
  reporter.pass(Diagnostic{0, static_cast<std::uint32_t>(Severity::Info), 0, 0, 0,
                           summaryText(countMessages(result.diagnostics))});
}

}  // namespace

int CompileResult::errorCount() const {
  int n = 0;
  for (const Diagnostic& d : diagnostics) n += d.isError() ? 1 : 0;
  return n;
}

CompileResult compileUnit(std::string_view leading, std::string_view text, std::string_view trailing,
                          const CompileOptions& options, UnitResolver* resolver, const MessageSink& sink) {
  CompileResult result;
  ParseResult parsed = parseUnit(leading, text, trailing, options);
  std::shared_ptr<const Tree> tree(std::move(parsed.tree));
  result.tree = tree;
  result.conversions = std::move(parsed.conversions);
  bool fatal = false;
  int errors = 0;
  for (const Diagnostic& d : parsed.diagnostics) {
    fatal = fatal || d.second == static_cast<std::uint32_t>(Severity::Fatal);
    errors += d.isError() ? 1 : 0;
  }
  // The parser's errors are counted beforehand and handed over, because the replay below goes
  // through pass, which counts nothing.
  sema::Reporter reporter(result.diagnostics, sink, options.maxErrors, errors,
                          options.version1 ? &result.conversions : nullptr);
  for (const Diagnostic& d : parsed.diagnostics) reporter.pass(d);
  // On this path result.unit stays null and no signature is computed, so callers must test the
  // unit before using it.
  if (options.parseOnly || fatal) {
    summarize(result, reporter);
    return result;
  }

  auto unit = std::make_shared<CheckedUnit>();
  unit->tree = tree;
  const Node* root = tree->root;
  const bool java = root && root->child(1) && root->child(1)->kind == NodeKind::JavaUnit;
  if (!java) {
    unit->facts.attach(&tree->arena);
    sema::Analyzer analyzer(*unit, options, resolver, reporter, result.conversions);
    analyzer.run(root);
    result.dependencies = analyzer.dependencies();
  } else {
    unit->kind = root->flags;
    unit->name = std::string(root->text);
  }
  // A unit past what the engine's instructions can address is refused here,
  // not compiled clean and refused only when it is loaded to run. Only a
  // long text can get there, so a shorter one is not generated twice.
  constexpr std::size_t kCodeCheckBytes = 32 * 1024;
  if (!java && !reporter.stopped() && !result.hasErrors() && text.size() >= kCodeCheckBytes) {
    if (auto limit = vm::codeLimit(*unit)) {
      SourcePos pos{0, limit->line, 1};
      const std::string& src = tree->source;
      for (std::uint32_t line = 1; line < pos.line && pos.offset < src.size(); ++pos.offset)
        line += src[pos.offset] == '\n' ? 1 : 0;
      reporter.report(906, pos, limit->why);
    }
  }
  // Must come before the move below, which leaves unit null.
  result.signature = sema::specSignature(*unit);
  result.unit = std::move(unit);
  summarize(result, reporter);
  return result;
}

}  // namespace engine
