// The library tables as this program writes them: the table descriptions of TOOL_MODULE, TOOL_HALVEC.
#include "units/qzplitab.h"

#include <variant>

namespace qz {

using store::Column;
using store::ColumnType;
using store::TableDef;

namespace {

// Size stays 0 for every column except the dates, which pass 7.
Column col(const char* name, ColumnType type, std::uint32_t size = 0) {
  return Column{name, type, size};
}

}  // namespace

// Column order is a contract with qzplimodule: toRow and fromRow work by position, so index 4 must
// stay MODID and index 17 GRESK_VER. Moving or adding a column here means the same change in both.
// The description is built on the first call and shared by reference afterwards.
const TableDef& qzplimoduledef() {
  static const TableDef def{
      std::string(kModuleTable),
      "Tools Modules",
      {col("PRODUCT", ColumnType::CountedText), col("MODTYPE", ColumnType::CountedText),
       col("OWNER", ColumnType::CountedText), col("MODNAME", ColumnType::CountedText),
       col("MODID", ColumnType::NumberId), col("NEB_VER", ColumnType::NumberId),
       col("NEXT_ITEMID", ColumnType::NumberId), col("CREATOR", ColumnType::CountedText),
       col("CREATE_DATE", ColumnType::Date, 7), col("CREATE_VER", ColumnType::NumberId),
       col("MODIFIER", ColumnType::CountedText), col("MOD_DATE", ColumnType::Date, 7),
       col("MOD_VER", ColumnType::NumberId), col("COPYRIGHT", ColumnType::CountedText),
       col("REQ_ROLE", ColumnType::CountedText), col("DWU_VER", ColumnType::NumberId),
       col("QZ_VER", ColumnType::NumberId), col("GRESK_VER", ColumnType::NumberId)}};
  return def;
}

// The same positional contract holds here with the seven fields of qzpliitemrow.
const TableDef& qzpliitemdef() {
  static const TableDef def{
      std::string(kItemTable),
      "Tools HALVEC",
      {col("MODID", ColumnType::NumberId), col("NAME", ColumnType::Text),
       col("TYPE", ColumnType::Number), col("OWNER", ColumnType::Text),
       col("ITEMID", ColumnType::NumberKey), col("HVSLFID_EP", ColumnType::LongField),
       col("HVSLFID_ST", ColumnType::NumberKey)}};
  return def;
}

// MODID is a NumberKey here but a NumberId in the module and item tables.
const TableDef& qzpliaccessdef() {
  static const TableDef def{
      std::string(kAccessTable),
      "Tools Access",
      {col("PRODUCT", ColumnType::CountedText), col("OWNER", ColumnType::CountedText),
       col("MODID", ColumnType::NumberKey), col("GRANTEE", ColumnType::CountedText)}};
  return def;
}

// Three descriptions carry this one table name, so the caller has to pick the form that fits its
// rows. LOCATION comes last, which makes the older form's columns a prefix of these.
const TableDef& qzpliatdef() {
  static const TableDef def{
      std::string(kAttachedTable),
      "QZ Attached Libs",
      {col("MODID", ColumnType::NumberId), col("OWNER", ColumnType::Text),
       col("LIBNAME", ColumnType::Text), col("ITEMID", ColumnType::NumberId),
       col("LOCATION", ColumnType::Text)}};
  return def;
}

const TableDef& qzpliatolddef() {
  static const TableDef def{
      std::string(kAttachedTable),
      "QZ Attached Libs",
      {col("MODID", ColumnType::NumberId), col("OWNER", ColumnType::Text),
       col("LIBNAME", ColumnType::Text), col("ITEMID", ColumnType::NumberId)}};
  return def;
}

// Holds the older form's four columns in another order: OWNER comes before MODID and ITEMID before
// LIBNAME. A row laid out for one form puts values under the wrong columns of the other.
const TableDef& qzpliatsessiondef() {
  static const TableDef def{
      std::string(kAttachedTable),
      "QZ Attached Libs",
      {col("OWNER", ColumnType::Text), col("MODID", ColumnType::NumberId),
       col("ITEMID", ColumnType::NumberId), col("LIBNAME", ColumnType::Text)}};
  return def;
}

const TableDef& qzplidualdef() {
  static const TableDef def{std::string(kDualTable), "", {col("USER", ColumnType::CountedText)}};
  return def;
}

// The pointer refers into `v` itself, so it is good only while that value lives unchanged; null
// when it holds no string.
const std::string* qzplitext(const store::Value& v) { return std::get_if<std::string>(&v); }

// Only a stored uint32 counts, with no conversion from text; a stored 0 is returned as 0, distinct
// from none.
std::optional<std::uint32_t> qzplinumber(const store::Value& v) {
  if (auto* n = std::get_if<std::uint32_t>(&v)) return *n;
  return std::nullopt;
}

store::Row qzplimodule::toRow() const {
  return {product, modtype, owner,     modname,  modid,  nebVer, nextItemId, creator, createDate,
          createVer, modifier, modDate, modVer, copyright, reqRole, dwuVer, qzVer, greskVer};
}

// The width is checked first so that every fixed index below is in range. The helpers clear `ok`
// instead of returning, so all fields are visited and the verdict falls once at the end.
std::optional<qzplimodule> qzplimodule::fromRow(const store::Row& row) {
  if (row.size() != 18) return std::nullopt;
  qzplimodule m;
  bool ok = true;
  auto text = [&](std::size_t i, std::string& out) {
    if (auto* t = qzplitext(row[i])) out = *t;
    else ok = false;
  };
  auto number = [&](std::size_t i, std::uint32_t& out) {
    if (auto n = qzplinumber(row[i])) out = *n;
    else ok = false;
  };
  auto date = [&](std::size_t i, store::DateBytes& out) {
    if (auto* d = std::get_if<store::DateBytes>(&row[i])) out = *d;
    else ok = false;
  };
  text(0, m.product);
  text(1, m.modtype);
  text(2, m.owner);
  text(3, m.modname);
  number(4, m.modid);
  number(5, m.nebVer);
  number(6, m.nextItemId);
  text(7, m.creator);
  date(8, m.createDate);
  number(9, m.createVer);
  text(10, m.modifier);
  date(11, m.modDate);
  number(12, m.modVer);
  text(13, m.copyright);
  text(14, m.reqRole);
  number(15, m.dwuVer);
  number(16, m.qzVer);
  number(17, m.greskVer);
  // For example, a row whose MODID is text leaves m.modid at 0 and clears `ok`; the half-filled
  // struct is dropped here and never reaches the caller.
  if (!ok) return std::nullopt;
  return m;
}

store::Row qzpliitemrow::toRow() const {
  return {modid, name, type, owner, itemid, longId, secondLong};
}

// More lenient than the module row: OWNER and HVSLFID_ST may be absent or of another class, while
// the other five fields are required.
std::optional<qzpliitemrow> qzpliitemrow::fromRow(const store::Row& row) {
  if (row.size() != 7) return std::nullopt;
  qzpliitemrow r;
  auto modid = qzplinumber(row[0]);
  auto* name = qzplitext(row[1]);
  auto type = qzplinumber(row[2]);
  auto* owner = qzplitext(row[3]);
  auto itemid = qzplinumber(row[4]);
  auto longId = qzplinumber(row[5]);
  // Tested before any dereference below; `owner` is left out on purpose of the check because its
  // absence just leaves an empty string.
  if (!modid || !name || !type || !itemid || !longId) return std::nullopt;
  r.modid = *modid;
  r.name = *name;
  r.type = *type;
  if (owner) r.owner = *owner;
  r.itemid = *itemid;
  r.longId = *longId;
  // An absent value becomes 0xFFFFFFFF, which toRow then writes out as an ordinary number.
  r.secondLong = qzplinumber(row[6]).value_or(kNoLongField);
  return r;
}

}  // namespace qz
