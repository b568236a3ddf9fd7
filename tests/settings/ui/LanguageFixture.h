// A process-wide language object on language files in a fresh folder, for
// the window tests; freed again after each test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <string>

#include "settings/Language.h"
#include "settings/ui/BForm.h"
#include "support/TempDir.h"

namespace ortax::test {

class UiLanguageFixture : public ::testing::Test {
 protected:
  // Writes "Ortax<code>.txt" with the language name and the given lines.
  void Lang(const std::string& code, const std::string& name, const std::string& rest) {
    WriteFileBytes(dir.file("Ortax" + code + ".txt"), "[VersionInfo]\r\nLanguage=" + name + "\r\n" + rest);
  }
  std::string LangFile(const std::string& code) const { return dir.file("Ortax" + code + ".txt"); }
  // Creates the process-wide object; it loads "deutsch" when there is one.
  void Start() { TLanguage::CreateInstance(dir.path() + "/Ortax"); }
  void TearDown() override {
    TBForm::SetTextPrompt(nullptr);
    TBForm::SetSettings(nullptr, "");
    TBForm::SetTranslateHints(true);
    TBForm::SetCalcLibraryFolder("");
    TBForm::SetModalCloseCallback(nullptr, nullptr);
    TLanguage::ResetInstance();
  }
  TempDir dir;
};

}  // namespace ortax::test
