// Registers the native tables of the built-in packages with every package session.
#include <memory>
#include <mutex>

#include "packages/builtin/blthandles.h"
#include "packages/builtin/bltsession.h"
#include "packages/qzdjv.h"
#include "packages/qzddd.h"
#include "packages/qzdff.h"
#include "packages/qzdole.h"
#include "packages/qzdpk.h"
#include "packages/qzdsqreg.h"
#include "packages/qzdtn.h"
#include "packages/qzdtr.h"
#include "prefs/resource.h"

namespace qz {

namespace {

// TOOL_RES's open files, held as handles of the session's table so that
// they are closed with the session.
class HandleFiles final : public qzdtrfiles {
 public:
  explicit HandleFiles(builtin::HandleTable& handles) : handles_(handles) {}
  std::int64_t add(std::shared_ptr<prefs::ResourceFile> file) override {
    return handles_.add(builtin::HandleKind::ResourceFile, std::move(file));
  }
  const prefs::ResourceFile* find(std::int64_t id) override {
    return handles_.get<prefs::ResourceFile>(id, builtin::HandleKind::ResourceFile);
  }
  bool close(std::int64_t id) override { return handles_.take(id, builtin::HandleKind::ResourceFile) != nullptr; }

 private:
  builtin::HandleTable& handles_;
};

}  // namespace

void qzdpkregister() {
  qzdsqregister();
  qzdjvregister();
  qzdffregister();
  qzdoleregister();
  qzdddregister();
  static std::once_flag once;
  std::call_once(once, [] {
    // Stored code the database runs (blocks, triggers, stored functions)
    // finds the same built-in packages in every program that runs it.
    builtin::installDatabasePackages();
    builtin::addNativeProvider([](builtin::PackageSession& packages) {
      auto files = std::make_shared<HandleFiles>(packages.handles());
      HandleFiles* raw = files.get();
      packages.addNatives("TOOL_RES", qzdtricds([raw](engine::native::NativeCall&) { return raw; }));
      packages.keep(std::move(files));
      packages.addNatives("QNT_NLS", qzdtnicds());
    });
  });
}

}  // namespace qz
