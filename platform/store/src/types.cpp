// The values a library store keeps: tables described by named, typed columns.
#include "store/types.h"

#include "store/condition.h"

namespace store {

// A code passes only if it equals a listed enumerator; any other gives nullopt, so a new column
// type must be added here before its code is recognised.
std::optional<ColumnType> columnType(std::uint16_t code) {
  switch (static_cast<ColumnType>(code)) {
    case ColumnType::CountedText:
    case ColumnType::Text:
    case ColumnType::Number:
    case ColumnType::NumberId:
    case ColumnType::NumberKey:
    case ColumnType::Date:
    case ColumnType::LongField:
      return static_cast<ColumnType>(code);
  }
  return std::nullopt;
}

ValueClass valueClass(ColumnType type) {
  switch (type) {
    case ColumnType::CountedText:
    case ColumnType::Text:
      return ValueClass::Text;
    case ColumnType::Date:
      return ValueClass::Date;
    // The three number types and LongField land here, as does any type added later without a case
    // of its own.
    default:
      return ValueClass::Number;
  }
}

std::string_view typeName(ColumnType type) {
  switch (type) {
    case ColumnType::CountedText: return "counted text";
    case ColumnType::Text: return "text";
    case ColumnType::Number:
    case ColumnType::NumberId:
    case ColumnType::NumberKey: return "number";
    case ColumnType::Date: return "date";
    case ColumnType::LongField: return "long-field id";
  }
  return "unknown";
}

// Scans from the front, so of two columns with the same name the lower index is returned.
std::optional<std::size_t> TableDef::find(std::string_view column) const {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i].name == column) return i;
  return std::nullopt;
}

Condition& Condition::add(std::string_view column, Value value) {
  // The name is copied, so the caller's view need not outlive the call; terms keep the order of
  // the calls.
  terms_.push_back(Term{std::string(column), std::move(value)});
  return *this;
}

}  // namespace store
