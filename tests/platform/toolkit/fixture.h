// A QApplication for the whole test binary (offscreen) and layout parsing.
#pragma once

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "prefs/resource.h"

namespace tktest {

inline QApplication& app() {
  static int argc = 1;
  static char name[] = "toolkit_tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: tearing Qt down among other statics at exit crashes,
  // and a process that ends needs no clean-up.
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

inline std::unique_ptr<prefs::ResourceFile> layouts(std::string_view text) {
  prefs::LoadError e;
  auto f = prefs::ResourceFile::parse(text, "test.res", e);
  EXPECT_TRUE(f) << e.describe();
  return f;
}

}  // namespace tktest
