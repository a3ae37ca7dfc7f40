// TOOL_RES: texts read out of resource files (prefs/resource.h). RFOPEN
// opens a file and hands out a handle id, RFREAD loads one object and reads
// its text property, RFCLOSE closes the file.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/native.h"

namespace prefs { class ResourceFile; }

namespace qz {

// Opens and parses a resource file; null when it cannot be read.
std::unique_ptr<prefs::ResourceFile> qzdtropenfile(std::string_view spec);
// The text of object RESID of kind RESTYPE (also the name of the property
// read), from `file` or, without one, from any open resource file: 0 and
// the text, or the exception number to raise.
int qzdtrread(const prefs::ResourceFile* file, std::string_view resid, std::string_view restype, std::string& out);

// Rows 0 RFOPEN, 1 RFCLOSE, 2 RFREAD.
engine::native::NativeTable qzdtricds();

inline constexpr int kQzdtrFileNotFound = 105001;
inline constexpr int kQzdtrBadFileHandle = 105002;
inline constexpr int kQzdtrNoResource = 105003;
inline constexpr int kQzdtrBufferOverflow = 105004;

}  // namespace qz
