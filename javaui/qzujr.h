// The resolver dialog's grid without its window: rows of (name pattern,
// schema) filled from the opener's list, added before the selected row or
// at the end, removed, and handed back in grid order. Name patterns are
// checked before a row is added: a pattern is a class or package name with
// "*" wildcards, and text that could change the RESOLVER clause it is
// written into (quotes, parentheses, blanks, control characters) is refused.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

inline constexpr std::string_view kQzujrPublic = "PUBLIC";

struct qzujrentry {
  std::string schema;
  std::string pattern;
  bool operator==(const qzujrentry&) const = default;
};

// Empty when the pattern may be added, else why not.
std::string qzujrcheckpattern(std::string_view pattern);

// The schema list: the owners in order, then "PUBLIC"; and the item first
// chosen: the initial schema's index when it is an owner, else PUBLIC's.
std::vector<std::string> qzujrschemas(const std::vector<std::string>& owners);
std::size_t qzujrinitial(const std::vector<std::string>& owners, std::optional<std::string_view> initial);

class qzujrgrid {
 public:
  // Inserts the list's rows before the rows already shown (entry i at row
  // i) and selects row 0 when any was inserted.
  void fill(const std::vector<qzujrentry>& list);
  void clear();
  void select(std::optional<std::size_t> row);
  std::optional<std::size_t> selected() const { return selected_; }
  // Adds (pattern, schema) above the selected row, else at the end; false
  // with `error` for a refused pattern or an empty schema.
  bool add(std::string_view pattern, std::string_view schema, std::string& error);
  // Removes the selected row; nothing when none is selected.
  void remove();
  // The rows top to bottom: what OK hands to the opener's callback.
  const std::vector<qzujrentry>& entries() const { return rows_; }

 private:
  std::vector<qzujrentry> rows_;
  std::optional<std::size_t> selected_;
};

}  // namespace qz
