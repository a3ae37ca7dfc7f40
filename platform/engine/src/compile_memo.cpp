// A compile is a function of its text, its options and the answers of the
// resolver, describer and host variables. When none of those was asked the
// result depends on the text and options alone and can be handed out again.
#include "engine/compile_memo.h"

#include <algorithm>

namespace engine {

namespace {

// Forwards to the caller's resolver and notes that it was asked.
class WatchedResolver final : public UnitResolver {
 public:
  WatchedResolver(UnitResolver& inner, bool& asked) : inner_(inner), asked_(asked) {}
  std::shared_ptr<const CheckedUnit> findUnit(std::string_view owner, std::string_view name) override {
    asked_ = true;
    return inner_.findUnit(owner, name);
  }

 private:
  UnitResolver& inner_;
  bool& asked_;
};

class WatchedDescriber final : public RowDescriber {
 public:
  WatchedDescriber(RowDescriber& inner, bool& asked) : inner_(inner), asked_(asked) {}
  bool describe(std::string_view owner, std::string_view table, std::vector<ColumnInfo>& columns) override {
    asked_ = true;
    return inner_.describe(owner, table, columns);
  }
  bool describeQuery(std::string_view query, std::vector<ColumnInfo>& columns) override {
    asked_ = true;
    return inner_.describeQuery(query, columns);
  }
  std::string failure() const override { return inner_.failure(); }
  bool isSequence(std::string_view owner, std::string_view name) override {
    asked_ = true;
    return inner_.isSequence(owner, name);
  }

 private:
  RowDescriber& inner_;
  bool& asked_;
};

class WatchedHosts final : public HostVariables {
 public:
  WatchedHosts(HostVariables& inner, bool& asked) : inner_(inner), asked_(asked) {}
  bool find(std::string_view name, TypeKind& kind) override {
    asked_ = true;
    return inner_.find(name, kind);
  }

 private:
  HostVariables& inner_;
  bool& asked_;
};

}  // namespace

bool CompileMemo::Entry::matches(std::string_view l, std::string_view t, std::string_view r,
                                 const CompileOptions& o, bool resolverSet) const {
  if (text != t || leading != l || trailing != r) return false;
  if (maxErrors != o.maxErrors || storedUnit != o.storedUnit || version1 != o.version1 ||
      parseOnly != o.parseOnly || builtinPackage != o.builtinPackage)
    return false;
  if (hasResolver != resolverSet || hasDescriber != (o.describer != nullptr) || hasHosts != (o.hosts != nullptr))
    return false;
  return std::equal(extensions.begin(), extensions.end(), o.extensions.begin(), o.extensions.end());
}

// The unit and tree handed out last are free again once only the entry
// holds them: a caller that still has them (a run, an inspection) must not
// share them with a second unit.
bool CompileMemo::Entry::free() const {
  if (result.unit && result.unit.use_count() != 1) return false;
  // The checked unit holds its tree too.
  const long treeHolders = 1 + (result.unit && result.unit->tree == result.tree ? 1 : 0);
  return !result.tree || result.tree.use_count() == treeHolders;
}

CompileResult CompileMemo::compile(std::string_view leading, std::string_view text, std::string_view trailing,
                                   const CompileOptions& options, UnitResolver* resolver, const MessageSink& sink) {
  const bool keepable = leading.size() + text.size() + trailing.size() <= kMaxText && capacity_ > 0;
  if (keepable) {
    // Several results of one text may be kept: the block typed before is
    // often still alive while the next one of the same text is compiled.
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (!it->matches(leading, text, trailing, options, resolver != nullptr) || !it->free()) continue;
      entries_.splice(entries_.begin(), entries_, it);
      const CompileResult& kept = entries_.front().result;
      if (sink)
        for (const Diagnostic& d : kept.diagnostics) sink(d);
      return kept;
    }
  }
  if (!keepable) return compileUnit(leading, text, trailing, options, resolver, sink);

  bool asked = false;
  std::unique_ptr<WatchedResolver> watchedResolver;
  if (resolver) watchedResolver = std::make_unique<WatchedResolver>(*resolver, asked);
  std::unique_ptr<WatchedDescriber> watchedDescriber;
  std::unique_ptr<WatchedHosts> watchedHosts;
  const CompileOptions* used = &options;
  CompileOptions watched;
  if (options.describer || options.hosts) {
    watched = options;
    if (options.describer) {
      watchedDescriber = std::make_unique<WatchedDescriber>(*options.describer, asked);
      watched.describer = watchedDescriber.get();
    }
    if (options.hosts) {
      watchedHosts = std::make_unique<WatchedHosts>(*options.hosts, asked);
      watched.hosts = watchedHosts.get();
    }
    used = &watched;
  }
  CompileResult result = compileUnit(leading, text, trailing, *used, watchedResolver.get(), sink);
  if (asked) return result;

  if (entries_.size() >= capacity_) entries_.pop_back();
  Entry& e = entries_.emplace_front();
  e.leading = leading;
  e.text = text;
  e.trailing = trailing;
  e.maxErrors = options.maxErrors;
  e.storedUnit = options.storedUnit;
  e.version1 = options.version1;
  e.parseOnly = options.parseOnly;
  e.builtinPackage = options.builtinPackage;
  e.hasResolver = resolver != nullptr;
  e.hasDescriber = options.describer != nullptr;
  e.hasHosts = options.hosts != nullptr;
  e.extensions = options.extensions;
  e.result = result;
  return result;
}

}  // namespace engine
