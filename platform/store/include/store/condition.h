// A row condition: column = value pairs joined by AND. Values are always
// handed to the store as data, never as statement text, so any bytes in them
// (quotes, semicolons, comment marks, line ends) are matched literally.
// An empty condition matches every row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/types.h"

namespace store {

class Condition {
 public:
  struct Term {
    std::string column;
    Value value;  // an absent value matches NULL fields
  };

  Condition() = default;
  Condition& add(std::string_view column, Value value);
  Condition& add(std::string_view column, std::string_view text) {
    return add(column, Value{std::string(text)});
  }
  Condition& add(std::string_view column, const std::string& text) {
    return add(column, Value{text});
  }
  Condition& add(std::string_view column, const char* text) {
    return add(column, std::string_view(text));
  }

  const std::vector<Term>& terms() const { return terms_; }
  bool empty() const { return terms_.empty(); }
  void clear() { terms_.clear(); }

 private:
  std::vector<Term> terms_;
};

}  // namespace store
