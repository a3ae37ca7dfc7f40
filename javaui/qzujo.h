// The Java importer's options: one 16-bit value in the preference store
// (section "JavaImporter", key "ImportOptions"), shown as four check boxes.
// Boxes 0 to 2 stand for bits 0x1, 0x2 and 0x4 when ticked; box 3 is
// inverted: bit 0x8 is set when it is NOT ticked, and then the import also
// replaces units of the same name without asking. Nothing saved reads as 0.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "prefs/store.h"

namespace qz {

inline constexpr const char* kQzujoSection = "JavaImporter";
inline constexpr const char* kQzujoKey = "ImportOptions";
inline constexpr std::uint16_t kQzujoReplace = 0x8;

std::array<bool, 4> qzujoboxes(std::uint16_t options);
std::uint16_t qzujofromboxes(const std::array<bool, 4>& boxes);

// Reads the saved options (0 when nothing is saved); false with `error`
// when the store cannot be read or holds another type under the key.
bool qzujoretrieve(const prefs::PrefStore& store, std::uint16_t& options, std::string& error);
bool qzujosave(prefs::PrefStore& store, std::uint16_t options, std::string& error);

}  // namespace qz
