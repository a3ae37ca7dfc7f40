// The values a library store keeps: tables described by named, typed
// columns, rows of values laid out by a column list, and the results of the
// row operations.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace store {

// Column types, by the codes the library tables are described with. The
// three number codes are kept apart so a table reads back as it was
// described; the store treats them alike (unsigned 32-bit).
enum class ColumnType : std::uint16_t {
  CountedText = 0x8000,  // text of at most 65535 bytes, any bytes
  Text = 0x7000,         // text without NUL bytes
  Number = 0x2000,       // unsigned 32-bit number
  NumberId = 0x2800,     // unsigned 32-bit number
  NumberKey = 0x4000,    // unsigned 32-bit number
  Date = 0xE000,         // the 7-byte DATE form, kept as its bytes
  LongField = 0x9000,    // id of a long field (unsigned 32-bit)
};

// What a value of a column is held as. Columns of one class may be read
// under any type of that class (e.g. a counted text as a NUL text).
enum class ValueClass { Text, Number, Date };

std::optional<ColumnType> columnType(std::uint16_t code);  // none for an unknown code
ValueClass valueClass(ColumnType type);
std::string_view typeName(ColumnType type);

using DateBytes = std::array<std::uint8_t, 7>;

// A field of a row: absent (NULL), a text (its bytes), a number or a DATE.
using Value = std::variant<std::monostate, std::string, std::uint32_t, DateBytes>;
using Row = std::vector<Value>;

struct Column {
  std::string name;
  ColumnType type = ColumnType::Text;
  std::uint32_t size = 0;  // kept as given (7 for a DATE in the library tables)

  bool operator==(const Column&) const = default;
};

struct TableDef {
  std::string name;
  std::string description;
  std::vector<Column> columns;

  bool operator==(const TableDef&) const = default;
  // Position of the column of that name (exact bytes), none when absent.
  std::optional<std::size_t> find(std::string_view column) const;
};

// Result of a select or a delete: rows found / deleted, none matched, or a
// failure whose error is on the environment's error stack.
enum class Outcome { Done, NoRows, Failed };

enum class Access {
  Read,             // read only
  Write,            // read and write; fails when the store cannot be written
  WriteIfPossible,  // write when the store can be written, else read
};

// Byte sequences (long fields).
using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

}  // namespace store
