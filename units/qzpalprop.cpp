// The properties of an attached library: read them, and the few that can
// change (the storage's name and properties) set them.
#include <string>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzxst.h"
#include "units/qzpal.h"
#include "units/qzpns.h"

namespace qz {

namespace {

// Reads and changes the properties of an attached library, with the bits of a mask choosing which.
// A read takes some fields from the attachment itself and the rest from its storage, and leaves
// the storage's own descriptor to qzpliget. A change reaches only the storage, through qzpliset,
// once requests for fixed properties have been turned away.
constexpr std::uint32_t kRefused = kQzpalNamespace | kQzpalPlacement | kQzpalItems | kQzpalLocation;
// Bits answered from inside the storage; a mask with none of them returns before missing storage
// matters.
constexpr std::uint32_t kFromStorage =
    kQzpalLibrary | kQzpalItems | kQzpalName | kQzpalLocation | kQzpalCallerWord | kQzpalVersion;

}  // namespace

common::MsgCode qzpalget(common::Env& env, const qzpal* library, qzpalattrs& attrs) {
  if (!library) {
    env.errors().push(kQzpalNoLibrary);
    return kQzpalNoLibrary;
  }
  const std::uint32_t m = attrs.mask;
  if (m & kQzpalNamespace) attrs.ns = library->ns;
  if (m & kQzpalPlacement) attrs.placement = library->placement;
  if (m & kQzpalSession) attrs.session = library->session;
  if (m & kQzpalStorage) attrs.storage = library->storage.get();
  if (m & kQzpalGivenName) attrs.givenName = library->givenName.value_or("");
  if (m & kQzpalPath) {
    // The name in double quotes unless it reads as a plain SQL name.
    const std::string& name = library->name();
    attrs.path = library->ns ? qzpnspath(env, *library->ns) : std::string();
    // A namespace path that already ends in a slash gets no second one: "/" and a plain name LIB
    // give /LIB, "/A" gives /A/LIB.
    if (attrs.path.empty() || attrs.path.back() != '/') attrs.path += '/';
    attrs.path += qzxstissql(env, name) ? name : "\"" + name + "\"";
  }
  if (!(m & kFromStorage)) return 0;
  const qzpli* h = library->storage.get();
  if (!h) {
    // The call still returns 0, so a caller learns of the missing storage from the null items
    // pointer or the pushed error.
    if (m & kQzpalItems) {
      env.errors().push(kQzpalNoItems);
      attrs.items = nullptr;
    }
    return 0;
  }
  // Points at the storage's own list, so it must not be used once the library is detached.
  if (m & kQzpalItems) attrs.items = &h->items;
  if (m & kQzpalName) attrs.name = h->name();
  if (m & kQzpalLocation) attrs.location = h->location;
  if (m & kQzpalCallerWord) attrs.callerWord = h->callerWord;
  if (m & kQzpalVersion) attrs.version = h->row.modVer;
  if (m & kQzpalLibrary) return qzpliget(env, h, attrs.library);
  return 0;
}

common::MsgCode qzpalset(common::Env& env, qzpal* library, const qzpalattrs& attrs) {
  if (!library) {
    env.errors().push(kQzpalNoLibrary);
    return kQzpalNoLibrary;
  }
  // Tested before any change, so a mask that mixes a name with a placement is refused whole.
  if (attrs.mask & kRefused) {
    env.errors().push(kQzpalRefused);
    return kQzpalRefused;
  }
  if (!library->storage) return 0;
  if (attrs.mask & kQzpalName) {
    qzpliattrs rename;
    rename.mask = kQzpliName;
    rename.name = attrs.name;
    // The rename goes first, and its failure leaves the other storage properties untouched.
    if (common::MsgCode rc = qzpliset(env, library->session, library->storage.get(), rename)) return rc;
  }
  if (attrs.mask & kQzpalLibrary)
    return qzpliset(env, library->session, library->storage.get(), attrs.library);
  return 0;
}

}  // namespace qz
