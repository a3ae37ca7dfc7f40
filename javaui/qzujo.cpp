// The Java importer's options: one 16-bit value in the preference store.
#include "javaui/qzujo.h"

namespace qz {

std::array<bool, 4> qzujoboxes(std::uint16_t o) {
  // The value 0x9 ticks box 0 and leaves box 3 unticked; 0 ticks box 3 alone.
  return {(o & 0x1) != 0, (o & 0x2) != 0, (o & 0x4) != 0, (o & kQzujoReplace) == 0};
}

// The inverse of qzujoboxes for the low four bits. Higher bits have no box, so a value that passes
// through the boxes loses them.
std::uint16_t qzujofromboxes(const std::array<bool, 4>& b) {
  return static_cast<std::uint16_t>((b[0] ? 0x1 : 0) | (b[1] ? 0x2 : 0) | (b[2] ? 0x4 : 0) |
                                    (b[3] ? 0 : kQzujoReplace));
}

bool qzujoretrieve(const prefs::PrefStore& store, std::uint16_t& options, std::string& error) {
  // Set first, so the caller has 0 when the lookup fails or finds nothing.
  options = 0;
  prefs::PrefLookup got = store.get(kQzujoSection, kQzujoKey, prefs::PrefType::U16);
  if (got.status == prefs::PrefStatus::Failed) {
    error = got.error;
    return false;
  }
  if (got.status == prefs::PrefStatus::Found) options = static_cast<std::uint16_t>(got.value.value);
  return true;
}

bool qzujosave(prefs::PrefStore& store, std::uint16_t options, std::string& error) {
  return store.put(kQzujoSection, kQzujoKey, {prefs::PrefType::U16, options}, error);
}

}  // namespace qz
