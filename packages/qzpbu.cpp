// The registry of built-in package images of a session: one row per package registered at creation.
#include "packages/qzpbu.h"
#include "packages/qzpbujava.h"

#include <memory>
#include <vector>

#include "common/env.h"
#include "dbobjects/qzddeicd.h"
#include "foundation/qzhvs.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpcxcreate.h"
#include "foundation/qzpcxhvs.h"
#include "foundation/qzper.h"
#include "interp/qziin.h"
#include "packages/builtin/bltcatalog.h"
#include "packages/builtin/bltimage.h"
#include "packages/builtin/bltsession.h"
#include "packages/qzdcd.h"
#include "packages/qzddb.h"
#include "packages/qzdffcx.h"
#include "packages/qzdop.h"
#include "packages/qzdpk.h"
#include "packages/qzdjv.h"
#include "packages/qzdqa.h"
#include "packages/qzpti.h"
#include "packages/qzpcd.h"
#include "foundation/qzpoc.h"
#include "units/qzplustd.h"
#include "units/qzppu.h"

namespace qz {

common::MsgCode qzpbuiregister(common::Env& env, qzpcx& cx, const qzpbuattr& attr) {
  if (!cx.builtinRows) cx.builtinRows = std::make_unique<std::vector<qzpburow>>();
  cx.builtinRows->push_back(
      {attr.owner ? attr.owner : "", attr.name ? attr.name : "", attr.kind, attr.image});
  return qzpcxiupdatevecs(env, cx, nullptr);
}

namespace {
const qzpbuattr kStandard{0, "STANDARD", 0, "SYS", kQzpbuSpec, nullptr, nullptr};
constexpr std::uint32_t kStartupEngineWord = 64;
}  // namespace

qzpcx* qzpbuhalveccxinit(common::Env& env, qzpcx* parent, const char* name) {
  qzpcxhvsinstall();
  qzpcxattrs a;
  a.mask[0] = kQzpcxMore | w1::kToolSession | w1::kBuiltins;
  a.toolSession = 1;
  a.builtins = &kStandard;
  a.builtinCount = 1;
  a.mask[1] = kQzpcxMore | w2::kEngineWord | (parent ? w2::kParent : 0u);
  a.engineWord = kStartupEngineWord;
  a.parent = parent;
  a.mask[2] = w3::kSharedInterpreter | (name ? w3::kSessionName : 0u);
  a.sharedInterpreter = 1;
  a.sessionName.text = name;
  return qzpcccreate(env, a);
}

namespace {

// A built-in program unit made from the image's source; none for an image
// this build does not have yet.
common::MsgCode makeUnit(common::Env& env, qzpcx& cx, const builtin::ImageRow& row) {
  builtin::PackageImage image;
  const auto bytes = builtin::embeddedImage(row.symbol);
  if (bytes.empty() || builtin::readImage(bytes, image) != builtin::ImageStatus::Ok) return 0;
  const std::string name(row.package);
  qzppuattrs a;
  a.words(pa::kSource | pa::kSourceLength | pa::kKind, pb::kExplicitName | pb::kExplicitNameLength | pb::kBuiltin);
  a.source.text = image.source.c_str();
  a.source.length = image.source.size();
  a.kind = row.part == builtin::ImagePart::Spec ? kQzpbuSpec : kQzpbuBody;
  a.explicitName.text = name.c_str();
  a.explicitName.length = name.size();
  a.builtin = 1;
  return qzppucreate(env, cx, a) ? 0 : env.errors().last();
}

// One image of the table as a registry row of the session and, but for
// STANDARD, a built-in program unit.
common::MsgCode registerImage(common::Env& env, qzpcx& cx, int number) {
  const builtin::ImageRow* row = builtin::imageRow(number);
  // The table's names are literals, so their data is terminated.
  qzpbuattr attr{0, row->package.data(), 0, row->package == "STANDARD" ? "SYS" : "",
                 row->part == builtin::ImagePart::Spec ? kQzpbuSpec : kQzpbuBody, nullptr, row};
  if (common::MsgCode rc = qzpbuiregister(env, cx, attr)) return rc;
  if (row->standardExtension) {
    if (common::MsgCode rc = qzplustdextension(env, cx, "", row->package)) return rc;
  }
  if (row->package == "STANDARD") return 0;  // the engine's own
  return makeUnit(env, cx, *row);
}

}  // namespace

common::MsgCode qzpbubltinregister(common::Env& env, qzpcx& cx) {
  for (int number : builtin::startupImages())
    if (common::MsgCode rc = registerImage(env, cx, number)) return rc;
  return 0;
}

common::MsgCode qzpbujavaregister(common::Env& env, qzpcx& cx) {
  if (cx.builtinRows)
    for (const qzpburow& r : *cx.builtinRows)
      if (r.name == "JNI") return 0;
  for (int number : {27, 28, 29, 30})
    if (common::MsgCode rc = registerImage(env, cx, number)) return rc;
  if (cx.packages) qzdjvregisterimages(*cx.packages);
  return 0;
}

common::MsgCode qzpbuicdregister(common::Env& env, qzpcx& cx) {
  qzhvsinstance* in = qzhvsof(cx);
  if (!in || !in->currentSession()) {
    env.errors().push(kQzpcxNoEngine);
    return kQzpcxNoEngine;
  }
  qzdpkregister();
  qzdderegister();
  builtin::PackageSession::Options options;
  options.testSession = cx.testSession;
  cx.packages = std::make_shared<builtin::PackageSession>(env, options);
  qzpcx* pcx = &cx;
  // The packages' own SQL runs on the session's current connection (not
  // owned: the connection block owns its sessions).
  cx.packages->setDatabase([pcx]() -> std::shared_ptr<db::Session> {
    if (!pcx->currentHost || !pcx->currentHost->session) return nullptr;
    return std::shared_ptr<db::Session>(std::shared_ptr<void>(), pcx->currentHost->session);
  });
  cx.packages->setOutput([pcx](std::string_view text) {
    if (qziin* interp = qziinof(*pcx)) {
      qziinmessage(*pcx->env, *interp, text);
    } else {
      qzpcxmessage(*pcx->env, *pcx, text);
    }
  });
  cx.packages->setFormatter([pcx](const common::ErrorEntry& entry) {
    std::string text;
    bool tooLong = false;
    qzperformat(*pcx->env, *pcx, entry, text, 255, tooLong);
    return text;
  });
  // GENERATE_FOREIGN makes its packages in this session.
  qzdffattach(cx);
  // The natives that reach the interpreter session itself.
  cx.packages->addNatives("DEBUG", qzddbicds(cx));
  cx.packages->addNatives("QNT_PROF", qzdopicds(cx));
  cx.packages->addNatives("QZPTI", qzptiicds(cx));
  cx.packages->addNatives("QZQA", qzdqaicds(cx));
  cx.packages->addNatives("QNT_QZ_CTXDBG", qzdcdicds(cx));
  cx.packages->registerNatives(*in->currentSession());
  for (const builtin::NativeTableRow& r : cx.packages->nativeRows()) {
    if (common::MsgCode rc = qzpcdregister(env, cx, nullptr, r.package, r.rows)) return rc;
  }
  return 0;
}

void qzpbucleanup(common::Env&, qzpcx& cx) {
  cx.packages.reset();  // closes the files, frees the lists still held
  cx.builtinRows.reset();
}

}  // namespace qz
