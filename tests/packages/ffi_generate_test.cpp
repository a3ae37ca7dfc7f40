// The package GENERATE_FOREIGN writes, made of the library's resource
// texts: its shape for the cases that change it, and what a text that
// cannot be read or a name that is no identifier does.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/env.h"
#include "packages/qzdff.h"

namespace {

using qz::FfiLibrary;

std::shared_ptr<qz::FfiFunction> function(FfiLibrary& lib, std::string name, int cReturn, int hvsReturn,
                                          std::initializer_list<std::pair<int, int>> params) {
  auto f = std::make_shared<qz::FfiFunction>();
  f->library = &lib;
  f->name = std::move(name);
  f->cReturn = cReturn;
  f->hvsReturn = hvsReturn;
  for (auto [c, hvs] : params) f->params.push_back({hvs, c, qz::ffiParamSize(c)});
  lib.functions.push_back(f);
  return f;
}

struct Generated {
  common::MsgCode rc = 0;
  qz::FfiUnits units;
  std::string error;
};

Generated generate(const FfiLibrary& lib, std::optional<std::string> pkg = std::nullopt,
                   const qz::FfiTextSource& texts = qz::qzdffdefaulttext) {
  common::Env env;
  Generated g;
  g.rc = qz::qzdffgenerate(env, texts, lib, std::move(pkg), g.units);
  if (const common::ErrorEntry* e = env.errors().entry(-1)) g.error = common::errorText(*e);
  return g;
}

TEST(FfiGenerate, ALibraryWithoutFunctionsLoadsItselfOnly) {
  FfiLibrary lib;
  lib.dir = "/opt/it's/";
  lib.name = "MYLIB.DLL";
  const Generated g = generate(lib);
  ASSERT_EQ(g.rc, 0u) << g.error;
  EXPECT_EQ(g.units.specification, "PACKAGE MYLIB IS\nEND;\n");
  // The directory's quote is doubled: the literal stays one literal.
  EXPECT_EQ(g.units.body,
            "PACKAGE BODY MYLIB IS\n"
            "  MYLIB_LIB qnt_ffi.libHandleType;\n"
            "BEGIN\n"
            "  MYLIB_LIB := qnt_ffi.load_library('/opt/it''s/', 'MYLIB.DLL');\n"
            "END;\n");
}

TEST(FfiGenerate, ShortNamesAndPackageNames) {
  struct Case {
    std::optional<std::string> library;
    std::optional<std::string> pkg;
    std::string wantSpecOpen;
    std::string wantLibVar;
  };
  const Case cases[] = {
      {"C:\\LIBS\\X.DLL", std::nullopt, "PACKAGE C IS\n", "  C_LIB "},  // the colon ends it
      {"/usr/lib/libm.so.6", std::nullopt, "PACKAGE libm IS\n", "  libm_LIB "},  // directories are no part
      {".hidden.so", "P", "PACKAGE P IS\n", "  FOREIGN_LIB "},  // no leading name: the default
      {std::nullopt, std::nullopt, "PACKAGE FOREIGN IS\n", "  FOREIGN_LIB "},
  };
  for (const Case& c : cases) {
    FfiLibrary lib;
    lib.name = c.library;
    const Generated g = generate(lib, c.pkg);
    ASSERT_EQ(g.rc, 0u) << g.error;
    EXPECT_EQ(g.units.specification.substr(0, c.wantSpecOpen.size()), c.wantSpecOpen) << c.library.value_or("none");
    EXPECT_NE(g.units.body.find(c.wantLibVar), std::string::npos) << g.units.body;
  }
}

TEST(FfiGenerate, ParametersModesAndPointerResults) {
  FfiLibrary lib;
  lib.name = "libqzfft.so";
  // C_INT_PTR is by reference, C_DVOID_PTR travels as a raw handle.
  function(lib, "mix", qz::kCDoublePtr, qz::kHvsNumber, {{qz::kCIntPtr, qz::kHvsInteger}, {qz::kCVoidPtr, qz::kHvsPointer}});
  function(lib, "echo", qz::kCVoidPtr, qz::kHvsPointer, {{qz::kCVoidPtr, qz::kHvsPointer}});
  function(lib, "tick", qz::kCVoid, qz::kHvsNull, {});
  const Generated g = generate(lib, "FT");
  ASSERT_EQ(g.rc, 0u) << g.error;
  EXPECT_EQ(g.units.specification,
            "PACKAGE FT IS\n"
            "  FUNCTION mix(P0 IN OUT HVS_INTEGER, P1 qnt_ffi.pointerType) RETURN NUMBER;\n"
            "  FUNCTION echo(P0 qnt_ffi.pointerType) RETURN qnt_ffi.pointerType;\n"
            "  PROCEDURE tick;\n"
            "END;\n");
  const std::string& b = g.units.body;
  EXPECT_NE(b.find("  FUNCTION I_mix(F qnt_ffi.funcHandleType, P0 IN OUT HVS_INTEGER, P1 qnt_ffi.handleType) "
                   "RETURN NUMBER;\n  PRAGMA INTERFACE(C, I_mix, 11265);\n"),
            std::string::npos)
      << b;
  EXPECT_NE(b.find("    RETURN I_mix(mix_F, P0, P1);\n"), std::string::npos) << b;
  // A pointer result: the internal subprogram returns a raw handle.
  EXPECT_NE(b.find("  FUNCTION I_echo(F qnt_ffi.funcHandleType, P0 qnt_ffi.handleType) RETURN qnt_ffi.handleType;\n"),
            std::string::npos)
      << b;
  EXPECT_NE(b.find("    R := I_echo(echo_F, P0);\n    RETURN R;\n"), std::string::npos) << b;
  // No parameters: no brackets and no argument list.
  EXPECT_NE(b.find("  PROCEDURE I_tick(F qnt_ffi.funcHandleType);\n"), std::string::npos) << b;
  EXPECT_NE(b.find("  PROCEDURE tick IS\n  BEGIN\n    I_tick(tick_F);\n"), std::string::npos) << b;
  // The initialisation registers every function in list order.
  EXPECT_NE(b.find("  mix_F := qnt_ffi.register_function(libqzfft_LIB, 'mix', qnt_ffi.c_std);\n"
                   "  qnt_ffi.register_return(mix_F, qnt_ffi.c_double_ptr, qnt_ffi.hvs_number);\n"
                   "  qnt_ffi.register_parameter(mix_F, qnt_ffi.c_int_ptr, qnt_ffi.hvs_hvs_integer);\n"
                   "  qnt_ffi.register_parameter(mix_F, qnt_ffi.c_dvoid_ptr, qnt_ffi.hvs_hvs_pointer);\n"
                   "  echo_F :="),
            std::string::npos)
      << b;
}

TEST(FfiGenerate, RefusalsAndUnreadableTexts) {
  FfiLibrary lib;
  lib.name = "libm.so.6";
  function(lib, "cos", qz::kCDouble, qz::kHvsNumber, {{qz::kCDouble, qz::kHvsNumber}});
  Generated g = generate(lib, "X IS BEGIN NULL; END X; PACKAGE Y");
  EXPECT_EQ(g.rc, qz::kFfiNoUnit);
  EXPECT_NE(g.error.find("is no identifier"), std::string::npos) << g.error;

  // A text the session cannot read stops the generation with the reader's error.
  const qz::FfiTextSource missing18 = [](common::Env& env, common::MsgCode code, std::string& text) {
    if (code == common::msgcode("qzdff", 18)) {
      env.errors().push(common::msgcode("qzprf", 5), {"qzdffs18"});
      return env.errors().last();
    }
    return qz::qzdffdefaulttext(env, code, text);
  };
  g = generate(lib, "M", missing18);
  EXPECT_EQ(g.rc, common::msgcode("qzprf", 5));
  EXPECT_NE(g.error.find("qzdffs18"), std::string::npos) << g.error;
}

}  // namespace
