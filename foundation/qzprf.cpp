// A resource file in use: found on first use, kept open or closed after each read.
#include "foundation/qzprf.h"

#include "common/env.h"
#include "foundation/sqzrf.h"
#include "nls/nls.h"

namespace qz {
namespace {
// Hands back the newest code on the error stack, so a caller can push and return in one
// expression.
common::MsgCode fail(common::Env& env, unsigned n, std::initializer_list<std::string_view> args = {}) {
  env.errors().push(common::msgcode("qzprf", n), args);
  return env.errors().last();
}

// The longest start of text within `room` bytes that ends on a character.
std::size_t fitChars(std::string_view text, std::size_t room) {
  if (text.size() <= room) return text.size();
  std::size_t n = 0;
  // The size is tested before it is added, so a character that would cross `room` is left out
  // whole: with room 4 and two 3-byte characters, n stops at 3. A first character wider than
  // `room` gives 0.
  for (nls::Cursor c(text); !c.atEnd() && n + c.currentSize() <= room; c.next()) n += c.currentSize();
  return n;
}
}  // namespace

std::unique_ptr<qzprf> qzprfcreate(common::Env&, const qzprfattrs& attrs) {
  auto rf = std::make_unique<qzprf>();
  if (attrs.mask & kQzprfFileName) rf->fileName = attrs.fileName;
  if (attrs.mask & kQzprfResourceName) rf->resourceName = attrs.resourceName;
  if (attrs.mask & kQzprfKeepOpen) rf->keepOpen = attrs.keepOpen;
  return rf;
}

common::MsgCode qzprfget(common::Env&, qzprf& rf, qzprfattrs& attrs) {
  if (attrs.mask & kQzprfFileName) attrs.fileName = rf.fileName;
  if (attrs.mask & (kQzprfFileName | kQzprfFileNameLength)) attrs.fileNameLength = rf.fileName.size();
  if (attrs.mask & kQzprfResourceName) attrs.resourceName = rf.resourceName;
  if (attrs.mask & (kQzprfResourceName | kQzprfResourceNameLength))
    attrs.resourceNameLength = rf.resourceName.size();
  if (attrs.mask & kQzprfKeepOpen) attrs.keepOpen = rf.keepOpen;
  // A borrowed pointer: null before the first open, and dangling once qzprfclose runs.
  if (attrs.mask & kQzprfOpenFile) attrs.openFile = rf.file.get();
  if (attrs.mask & kQzprfContainer) attrs.container = &rf.container;
  return 0;
}

common::MsgCode qzprfset(common::Env& env, qzprf& rf, const qzprfattrs& attrs) {
  if (!(attrs.mask & kQzprfKeepOpen)) return 0;
  rf.keepOpen = attrs.keepOpen;
  // Closing drops the file and the cached texts, but a subtree already loaded stays below the
  // container.
  return rf.keepOpen ? 0 : qzprfclose(env, rf);
}

common::MsgCode qzprfdestroy(common::Env& env, std::unique_ptr<qzprf> rf) {
  if (!rf) return env.errors().last();
  qzprfclose(env, *rf);
  qzprfdsubtree(env, *rf);
  rf.reset();
  return env.errors().last();
}

prefs::ResourceFile* qzprfopen(common::Env& env, qzprf& rf) {
  if (rf.file) return rf.file.get();
  std::string path;
  // Nothing is pushed here: qzprfsubtree takes its code from the top of the error stack, so it
  // depends on what sqzrfget left there.
  if (sqzrfget(env, path, rf.resourceName) != 0) return nullptr;
  prefs::LoadError error;
  rf.file = prefs::ResourceFile::open(path, error);
  if (!rf.file) {
    fail(env, 3, {error.describe()});
    return nullptr;
  }
  return rf.file.get();
}

common::MsgCode qzprfclose(common::Env&, qzprf& rf) {
  // Closing a file read whole into memory cannot fail.
  rf.file.reset();
  rf.texts.clear();
  return 0;
}

common::MsgCode qzprfsubtree(common::Env& env, qzprf& rf, std::string_view name,
                             std::string_view kind, prefs::Node*& node, bool mustExist) {
  node = nullptr;
  // Each load uses the same child name, so the previous object goes first; its node is dead even
  // if this load fails.
  qzprfdsubtree(env, rf);
  common::MsgCode rc = 0;
  // A file already open that holds the object is preferred, so rf.file can stay empty after a
  // successful load.
  const prefs::ResourceFile* file = prefs::ResourceFile::findOpen(kind, name);
  if (!file) file = qzprfopen(env, rf);
  if (!file) {
    rc = env.errors().last();
  } else if (!file->load(kind, name, rf.container, kQzprfSubtree)) {
    // The file is named: a text missing from it means the file is incomplete
    // or of another version, and the user must know which file to replace.
    if (mustExist) rc = fail(env, 5, {name, file->path()});
  } else if (prefs::Node* loaded = rf.container.child(kQzprfSubtree); !loaded) {
    rc = fail(env, 6, {name});
  } else {
    rf.subtree = loaded;
    node = loaded;
  }
  // On these paths rf.subtree is still null and qzprfdsubtree would do nothing, so the child is
  // removed by name.
  if (rc != 0) {
    rf.container.removeChild(kQzprfSubtree);
    rf.subtree = nullptr;
  }
  // The node hangs below rf.container, not in the file, so qzprftext can still read it after this
  // close.
  if (!rf.keepOpen) qzprfclose(env, rf);
  return rc;
}

common::MsgCode qzprfdsubtree(common::Env&, qzprf& rf) {
  if (rf.subtree) {
    rf.container.removeChild(kQzprfSubtree);
    rf.subtree = nullptr;
  }
  return 0;
}

common::MsgCode qzprftext(common::Env& env, qzprf& rf, std::string_view key, std::string& text,
                          std::size_t room, bool mustExist) {
  prefs::Node* node = nullptr;
  if (common::MsgCode rc = qzprfsubtree(env, rf, key, "string", node, mustExist)) return rc;
  // Reached only when mustExist is false and the object is absent.
  if (!node) return 0;
  const std::string* value = node->text("string");
  // An object that loaded without its text is an error even when mustExist is false.
  if (!value) {
    common::MsgCode rc = fail(env, 7, {key});
    qzprfdsubtree(env, rf);
    return rc;
  }
  std::size_t n = value->size();
  // The cut still returns 0; only warning 2 on the error stack tells the caller. A 10-byte ASCII
  // text with room 4 yields its first 4 bytes.
  if (room != kQzprfWhole && n > room) {
    fail(env, 2, {key});
    n = fitChars(*value, room);
  }
  text.assign(*value, 0, n);
  return 0;
}

}  // namespace qz
