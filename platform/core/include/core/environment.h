// Environment variables of the process.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace core {

// The value of a variable, or nothing when it is unset.
std::optional<std::string> getEnv(std::string_view name);
// Sets a variable for this process and the programs it starts; false on failure.
bool setEnv(std::string_view name, std::string_view value);
bool unsetEnv(std::string_view name);

}  // namespace core
