// TOOL_RES's file work, apart from the natives so that the fuzz target
// needs the resource-file reader alone.
#include "packages/qzdpk.h"
#include "packages/qzdtr.h"
#include "prefs/resource.h"

namespace qz {

namespace {

// The name the loaded object takes in its container.
constexpr std::string_view kRoot = "QZDTR_ROOT";

}  // namespace

std::unique_ptr<prefs::ResourceFile> qzdtropenfile(std::string_view spec) {
  if (spec.empty()) return nullptr;
  prefs::LoadError error;
  return prefs::ResourceFile::open(std::string(spec), error);
}

int qzdtrread(const prefs::ResourceFile* file, std::string_view resid, std::string_view restype, std::string& out) {
  if (resid.empty() || restype.empty()) return kQzdpkToolError;
  if (!file) file = prefs::ResourceFile::findOpen(restype, resid);
  if (!file) return kQzdtrNoResource;
  // Each read loads its object into a container of its own, dropped after.
  prefs::Node container;
  if (!file->load(restype, resid, container, kRoot)) return kQzdtrNoResource;
  const prefs::Node* object = container.child(kRoot);
  if (!object) return kQzdtrNoResource;
  const std::string* text = object->text(restype);
  // An empty text is a failed read, not a missing resource.
  if (!text || text->empty()) return kQzdpkToolError;
  out = *text;
  return 0;
}

}  // namespace qz
