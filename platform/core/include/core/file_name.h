// A POSIX path split into its parts.
#pragma once

#include <string>
#include <string_view>

#include "core/status.h"

namespace core {

class FileName {
 public:
  static constexpr size_t kMaxPart = 511;  // bytes per part

  // EmptyName for an empty path, NameTooLong when a part exceeds kMaxPart.
  // Trailing slashes are ignored ("dir/sub/" names "sub"), as are repeated
  // ones between the directory and the last component.
  static Result<FileName> parse(std::string_view path);

  // Everything before the last component: "" when there is none, "/" for
  // the root.
  const std::string& directory() const { return directory_; }
  // The last component ("unit.hvl").
  const std::string& fileName() const { return fileName_; }
  // The last component without its extension ("unit").
  const std::string& name() const { return name_; }
  // After the last '.' of the last component ("hvl"); "" when it has none.
  // A leading dot (".profile") does not start an extension.
  const std::string& extension() const { return extension_; }
  bool hasExtension() const { return hasDot_; }
  bool isAbsolute() const { return absolute_; }

 private:
  std::string directory_, fileName_, name_, extension_;
  bool hasDot_ = false;
  bool absolute_ = false;
};

}  // namespace core
