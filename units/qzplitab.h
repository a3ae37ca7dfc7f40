// The library tables as this program writes them: the table descriptions of
// TOOL_MODULE, TOOL_HALVEC, TOOL_ACCESS, QZ_ATTACHED_LIBS (current, older and
// session forms) and DUAL, and typed rows with their conversion to and from
// the store's rows. Long fields live in TOOL_LRAW through the store's
// long-field calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/types.h"

namespace qz {

inline constexpr std::string_view kProduct = "Halvec QZ";
inline constexpr std::string_view kModType = "Halvec Library";
inline constexpr std::string_view kFileOwner = "ZORBIN";
inline constexpr std::string_view kFileSystem = "FILESYSTEM";
inline constexpr std::uint32_t kFileModId = 100865;   // every library file's MODID
inline constexpr std::uint32_t kFileItemId = 111733;  // every item of a library file
inline constexpr std::uint32_t kNoLongField = 0xFFFFFFFF;  // HVSLFID_ST as written
inline constexpr std::uint32_t kMinWritableVersion = 0x01006000;

inline constexpr std::string_view kModuleTable = "TOOL_MODULE";
inline constexpr std::string_view kItemTable = "TOOL_HALVEC";
inline constexpr std::string_view kLongTable = "TOOL_LRAW";
inline constexpr std::string_view kAccessTable = "TOOL_ACCESS";
inline constexpr std::string_view kAttachedTable = "QZ_ATTACHED_LIBS";
inline constexpr std::string_view kDualTable = "DUAL";

// Full table descriptions (with the descriptions new file tables get).
const store::TableDef& qzplimoduledef();
const store::TableDef& qzpliitemdef();
const store::TableDef& qzpliaccessdef();
const store::TableDef& qzpliatdef();         // current form, with LOCATION
const store::TableDef& qzpliatolddef();      // older form, without LOCATION
const store::TableDef& qzpliatsessiondef();  // the form saved with a host's module
const store::TableDef& qzplidualdef();

// One TOOL_MODULE row: every one of its 18 columns.
struct qzplimodule {
  std::string product, modtype, owner, modname;
  std::uint32_t modid = 0, nebVer = 0, nextItemId = 0;
  std::string creator;
  store::DateBytes createDate{};
  std::uint32_t createVer = 0;
  std::string modifier;
  store::DateBytes modDate{};
  std::uint32_t modVer = 0;
  std::string copyright, reqRole;
  std::uint32_t dwuVer = 0, qzVer = 0, greskVer = 0;

  bool operator==(const qzplimodule&) const = default;
  store::Row toRow() const;
  // Fails (none) when a field is absent or of the wrong class.
  static std::optional<qzplimodule> fromRow(const store::Row& row);
};

// One TOOL_HALVEC row.
struct qzpliitemrow {
  std::uint32_t modid = 0;
  std::string name;
  std::uint32_t type = 0;
  std::string owner;
  std::uint32_t itemid = 0;
  std::uint32_t longId = 0;                 // HVSLFID_EP
  std::uint32_t secondLong = kNoLongField;  // HVSLFID_ST

  store::Row toRow() const;
  static std::optional<qzpliitemrow> fromRow(const store::Row& row);
};

// A text field of a row, when it is one.
const std::string* qzplitext(const store::Value& v);
std::optional<std::uint32_t> qzplinumber(const store::Value& v);

}  // namespace qz
