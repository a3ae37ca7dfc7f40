// The server's version as callers compare it: the first run of digits and
// dots in the banner, "major.minor.release.patch.port", packed into one word
// as major<<24 | minor<<20 | release<<12 | patch<<8 | port. Missing parts
// count 0; a part too large for its field takes the field's largest value,
// so packed versions still compare in order.
#pragma once

#include <cstdint>
#include <string_view>

namespace db {

std::uint32_t packVersion(std::string_view banner);

// The packed version of this server (from serverBanner()).
std::uint32_t serverVersion();

// The banner the database answers with from now on in this process, so
// that its callers' paths for other releases can be run against it; an
// empty text restores the database's own.
void setServerBanner(std::string_view banner);

}  // namespace db
