// Results of compiles that depended on nothing but their text and options,
// kept so that the same text compiled again (a block typed again at the
// prompt) is not parsed and checked again.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/compile.h"

namespace engine {

class CompileMemo {
 public:
  // Texts longer than this are not kept: they are rarely typed twice.
  static constexpr std::size_t kMaxText = 16 * 1024;

  explicit CompileMemo(std::size_t capacity = 16) : capacity_(capacity) {}

  // Compiles as compileUnit does. A compile that asked nothing of the
  // resolver, the describer or the host variables is remembered; the same
  // input again gets that result, its messages sent to the sink once more,
  // as long as no one still holds the unit or tree handed out before.
  CompileResult compile(std::string_view leading, std::string_view text, std::string_view trailing,
                        const CompileOptions& options, UnitResolver* resolver, const MessageSink& sink = {});

  void clear() { entries_.clear(); }
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string leading, text, trailing;
    int maxErrors = 0;
    bool storedUnit = false, version1 = false, parseOnly = false, builtinPackage = false;
    bool hasResolver = false, hasDescriber = false, hasHosts = false;
    // Held, so that an address seen again is the same unit.
    std::vector<std::shared_ptr<const CheckedUnit>> extensions;
    CompileResult result;

    bool matches(std::string_view l, std::string_view t, std::string_view r, const CompileOptions& o,
                 bool resolverSet) const;
    bool free() const;
  };

  std::size_t capacity_;
  std::list<Entry> entries_;  // most recently used first
};

}  // namespace engine
