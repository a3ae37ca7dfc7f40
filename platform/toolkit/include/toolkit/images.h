// The library's images, all drawn by this code: the navigator's icons by
// resource name ("<qz.dll>qzopu" or just "qzopu"), the two About logos
// ("qzqurin", "qztbz") and the object type wizard's pictures ("qzutw0" to
// "qzutw6"). Icons are 16x16, logos 96x48, pictures 96x192.
#pragma once

#include <QPixmap>

#include <span>
#include <string_view>

namespace toolkit {

// A null pixmap for a name that is none of the library's images. Drawn once
// per name and kept.
QPixmap image(std::string_view name);

// The navigator's icon names by index (0 to 45).
std::span<const std::string_view> iconNames();

}  // namespace toolkit
