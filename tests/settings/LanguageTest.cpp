// The language object: which files are languages, switching, texts by
// number, key names, notifications, and texts written back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "settings/Language.h"
#include "support/TempDir.h"
#include "support/WithoutRoot.h"

using namespace ortax;
using ortax::test::ReadFileBytes;
using ortax::test::TempDir;
using ortax::test::WriteFileBytes;

namespace {

// A program folder "prog" with language files "Ortax???.txt" and a help
// folder beside it.
class LanguageFixture : public ::testing::Test {
 protected:
  LanguageFixture() {
    std::filesystem::create_directories(prog());
    std::filesystem::create_directories(dir.file("Help"));
  }
  std::string prog() const { return dir.file("prog"); }
  std::string base() const { return prog() + "/Ortax"; }
  void Lang(const std::string& fileName, const std::string& language, const std::string& rest = "") {
    std::string text = language.empty() ? "[VersionInfo]\r\nOther=1\r\n"
                                        : "[VersionInfo]\r\nLanguage=" + language + "\r\n";
    WriteFileBytes(prog() + "/" + fileName, text + rest);
  }
  // Three languages whose message 1 names them.
  void ThreeLanguages() {
    Lang("Ortaxdeu.txt", "deutsch", "[Messages]\r\n1=Meldung\r\n");
    Lang("Ortaxeng.txt", "English", "[Messages]\r\n1=Message\r\n");
    Lang("Ortaxfra.txt", "Fran\xC3\xA7" "ais", "[Messages]\r\n1=Message fr\r\n");
  }
  TempDir dir;
};

std::vector<std::string> Names(const TLanguage& lang) {
  std::vector<std::string> names;
  for (const TLGEntry& e : lang.Entries()) names.push_back(e.Name);
  return names;
}

using test::RunWithoutRoot;

}  // namespace

// The rows below add seven more files beside the three good ones, and help files exist only for
// eng (.hlp) and fra (.chm); the checks show which files become entries and what each entry
// carries.
TEST_F(LanguageFixture, OnlyFilesOfTheExactPatternWithALanguageNameAreLanguages) {
  ThreeLanguages();
  Lang("Ortaxengl.txt", "Four letters");   // one character too many
  Lang("Ortaxxx.txt", "Two letters");      // one too few
  Lang("Ortaxnon.txt", "");                // no "Language"
  Lang("Ortaxque.txt", "???");             // the missing-text marker
  Lang("Ortaxdup.txt", "ENGLISH");         // a name that exists already
  Lang("Otherabc.txt", "Other base");
  Lang("Ortaxdeu_bak.txt", "Backup");
  WriteFileBytes(dir.file("Help/Ortaxeng.hlp"), "");
  WriteFileBytes(dir.file("Help/Ortaxfra.chm"), "");

  // The constructor scans for the language files at creation, so the entries exist right after it.
  TLanguage lang(base());
  // Sorted without regard to case; the second "English" is dropped.
  EXPECT_EQ(Names(lang), (std::vector<std::string>{"deutsch", "ENGLISH", "Fran\xC3\xA7" "ais"}));
  TCountryCollection entries = lang.Entries();
  EXPECT_EQ(entries[0].Code, "deu");
  EXPECT_EQ(entries[0].TextFile, prog() + "/Ortaxdeu.txt");
  // Dir is the program folder with a trailing slash, the folder that TextFile sits in.
  EXPECT_EQ(entries[0].Dir, prog() + "/");
  EXPECT_EQ(entries[0].HelpFile, "");
  // Ortaxdup.txt and Ortaxeng.txt both name English when case is ignored, and "dup" sorts before
  // "eng", so the dup entry stays and shows its own spelling "ENGLISH".
  EXPECT_EQ(entries[1].Code, "dup") << "of two files with one name, the first by file name stays";
  // The fra entry has only a .chm file in Help, so HelpFile stays empty while ChmFile holds the
  // full path into the Help folder.
  EXPECT_EQ(entries[2].HelpFile, "");
  EXPECT_EQ(entries[2].ChmFile, dir.file("Help/Ortaxfra.chm"));
}

TEST_F(LanguageFixture, HelpFilesComeFromTheHelpFolderBesideTheProgramFolder) {
  ThreeLanguages();
  WriteFileBytes(dir.file("Help/Ortaxeng.hlp"), "");
  TLanguage lang(base());
  // The Help folder holds only Ortaxeng.hlp, so after switching to English the .hlp path is set
  // and the .chm path stays empty.
  ASSERT_TRUE(lang.SetLanguage("English", 0, false, false));
  EXPECT_EQ(lang.HelpFile(), dir.file("Help/Ortaxeng.hlp"));
  EXPECT_EQ(lang.ChmFile(), "");
}

TEST_F(LanguageFixture, SetLanguageByNameIndexOrUnknownName) {
  ThreeLanguages();
  TLanguage lang(base());
  EXPECT_EQ(lang.GetLanguageName(), "deutsch") << "the default language is loaded at creation";
  EXPECT_EQ(lang.GetMessage(1), "Meldung");

  // Each row is one SetLanguage call followed by checks of the loaded code and message 1; rows
  // with ok false expect an empty code and message, because nothing is loaded then.
  struct Case {
    const char* name;
    int index;
    bool byIndex;
    bool ok;
    const char* code;
    const char* message;
  };
  // The rows run in order on one object, so each row starts from the language the row before left;
  // the failing rows show that a failed switch leaves no language loaded rather than keeping the
  // old one.
  const Case cases[] = {
      {"english", 0, false, true, "eng", "Message"},  // names ignore case
      {"", 2, false, true, "fra", "Message fr"},     // an empty name goes by index
      {"Francais", -5, true, true, "deu", "Meldung"}, // by index; below 1 gives 0
      {"FRANCAIS", 0, false, true, "fra", "Message fr"}, // a name stored without its accent
      {"deutsch", 1, true, true, "eng", "Message"},   // byIndex wins over the name
      {"klingon", 0, false, false, "", ""},           // unknown: nothing loaded
      {"", 3, true, false, "", ""},                   // past the end
  };
  for (const Case& c : cases) {
    // Labels any failure with the row's name and index, since the loop body is shared by all rows.
    SCOPED_TRACE(std::string(c.name) + " / " + std::to_string(c.index));
    EXPECT_EQ(lang.SetLanguage(c.name, c.index, c.byIndex, false), c.ok);
    EXPECT_EQ(lang.GetLanguageCode(), c.code);
    EXPECT_EQ(lang.GetMessage(1), c.message);
    // HasTextFile and a non-empty GetLanguageFile both follow whether the switch succeeded.
    EXPECT_EQ(lang.HasTextFile(), c.ok);
    EXPECT_EQ(lang.GetLanguageFile().empty(), !c.ok);
  }
  // The indexed getters read the entry list and not the loaded language; index 9 is past the three
  // entries and gives an empty string.
  EXPECT_EQ(lang.GetLanguageFile(1), prog() + "/Ortaxeng.txt");
  EXPECT_EQ(lang.GetLanguageFile(9), "");
  EXPECT_EQ(lang.GetLanguageName(2), "Fran\xC3\xA7" "ais");
}

TEST_F(LanguageFixture, WithoutAnyLanguageFileEveryTextIsEmptyAndNothingIsLoaded) {
  TLanguage lang(base());
  EXPECT_EQ(lang.Count(), 0);
  // Switching by index 0 fails when the entry list is empty.
  EXPECT_FALSE(lang.SetLanguage("", 0, true, false));
  EXPECT_FALSE(lang.HasTextFile());
  EXPECT_EQ(lang.GetMessage(401), "");
  EXPECT_EQ(lang.GetButtonText(1), "");
  EXPECT_EQ(lang.GetSectionText("TMainForm", 100), "");
  EXPECT_FALSE(lang.WriteText("TMainForm", "100", "x"));
  EXPECT_TRUE(lang.UpdateFile()) << "nothing to save is no failure";
}

TEST_F(LanguageFixture, MessagesAndSectionTexts) {
  Lang("Ortaxdeu.txt", "deutsch",
       "[Messages]\r\n401=Wert nicht zwischen %s und %s!\r\n402=Zeile1\\nZeile2\r\n"
       "[TMainForm]\r\n100=Achse\r\n");
  TLanguage lang(base());
  EXPECT_EQ(lang.GetMessage(401), "Wert nicht zwischen %s und %s!");
  // The file holds a backslash and an "n" as two characters, and GetMessage returns them as CR LF.
  EXPECT_EQ(lang.GetMessage(402), "Zeile1\r\nZeile2");
  EXPECT_EQ(lang.GetMessage(403), "???");
  // The section name is matched without regard to case.
  EXPECT_EQ(lang.GetSectionText("tmainform", 100), "Achse");
  std::vector<std::string> lines;
  // GetSectionLines fills the vector with the section's raw key=value lines.
  lang.GetSectionLines("TMainForm", lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"100=Achse"}));
}

TEST_F(LanguageFixture, ButtonTextsMapTheirKinds) {
  Lang("Ortaxdeu.txt", "deutsch", "[Buttons]\r\n1=OK\r\n11=Abbrechen\r\n13=nie\r\n15=nie\r\n18=Hilfe\r\n20=nie\r\n");
  TLanguage lang(base());
  const std::pair<int, const char*> cases[] = {
      {1, "OK"},     {11, "Abbrechen"}, {13, "Abbrechen"}, {15, "Abbrechen"}, {18, "Hilfe"},
      {20, "Hilfe"}, {99, "???"},       {100, ""},         {150, ""},
  };
  for (auto [kind, text] : cases) {
    EXPECT_EQ(lang.GetButtonText(kind), text) << "kind " << kind;
  }
}

TEST_F(LanguageFixture, KeyNamesComeFromTastenAndFallBackToEnglish) {
  Lang("Ortaxdeu.txt", "deutsch", "[Tasten]\r\nDel=Entf\r\nCtrl=Strg\r\nPgUp=Bild auf\r\n");
  Lang("Ortaxeng.txt", "English");
  TLanguage lang(base());
  EXPECT_EQ(lang.KeyName(TKeyNameId::Del), "Entf");
  EXPECT_EQ(lang.KeyName(TKeyNameId::Ctrl), "Strg");
  EXPECT_EQ(lang.KeyName(TKeyNameId::PgUp), "Bild auf");
  // Esc is missing from [Tasten], so its English name is returned.
  EXPECT_EQ(lang.KeyName(TKeyNameId::Esc), "Esc");
  ASSERT_TRUE(lang.SetLanguage("English", 0, false, false));
  EXPECT_EQ(lang.KeyName(TKeyNameId::Del), "Del") << "the last language's names do not stick";
  EXPECT_EQ(lang.KeyName(TKeyNameId::Ctrl), "Ctrl");
  // Every id below Count must have a non-empty key string.
  for (int i = 0; i < static_cast<int>(TKeyNameId::Count); ++i) {
    EXPECT_STRNE(TLanguage::KeyNameKey(static_cast<TKeyNameId>(i)), "");
  }
}

TEST_F(LanguageFixture, NotifiesRunInOrderOncePerOwnerAndRemovedOnesAreSkipped) {
  ThreeLanguages();
  TLanguage lang(base());
  std::vector<std::string> calls;
  int a = 0, b = 0, c = 0;
  lang.AddNotify([&](TLanguage& l) { calls.push_back("a:" + l.GetLanguageCode()); }, &a);
  lang.AddNotify([&](TLanguage&) { calls.push_back("a again"); }, &a);  // the owner is registered already
  lang.AddNotify([&](TLanguage& l) {
    calls.push_back("b");
    l.RemoveNotify(&c);  // c goes away while the events run
  }, &b);
  lang.AddNotify([&](TLanguage&) { calls.push_back("c"); }, &c);
  // The second registration for &a is ignored, so three owners remain.
  EXPECT_EQ(lang.NotifyCount(), 3);

  lang.SetLanguage("English", 0, false, true);
  // The callback for a already sees the new code "eng"; b removes c while the round is running, so
  // c is skipped in that same round.
  EXPECT_EQ(calls, (std::vector<std::string>{"a:eng", "b"}));
  lang.RemoveNotify(&a);
  calls.clear();
  lang.SetLanguage("klingon", 0, false, true);  // a failed switch tells the windows too
  // a was removed, and c was removed during the first round, so only b runs.
  EXPECT_EQ(calls, (std::vector<std::string>{"b"}));
}

TEST_F(LanguageFixture, AReaderKeepsItsStoreWhileTheLanguageChanges) {
  ThreeLanguages();
  TLanguage lang(base());
  // GetTextFile hands out a shared_ptr to the current store; holding it keeps the German store
  // alive after later switches.
  std::shared_ptr<TMyIniFile> held = lang.GetTextFile();
  ASSERT_TRUE(lang.SetLanguage("English", 0, false, false));
  // The unknown name unloads the language, so GetTextFile returns null afterwards.
  ASSERT_TRUE(lang.SetLanguage("klingon", 0, false, false) == false);
  EXPECT_EQ(held->ReadTextById("Messages", 1), "Meldung") << "the old store is still alive";
  EXPECT_EQ(lang.GetTextFile(), nullptr);

  // A thread reads messages while the main thread switches languages.
  ASSERT_TRUE(lang.SetLanguage("", 0, true, false));
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0}, bad{0};
  std::thread reader([&] {
    while (!stop) {
      std::string m = lang.GetMessage(1);
      // An empty message is allowed because index 3 loads nothing; any text other than the three
      // known messages counts as bad.
      if (m != "Meldung" && m != "Message" && m != "Message fr" && !m.empty()) ++bad;
      // The reader takes its own shared_ptr before reading, so a switch happening meanwhile cannot
      // free the store while it is being read.
      if (auto f = lang.GetTextFile()) f->ReadTextById("Messages", 1);
      ++reads;
    }
  });
  // i % 4 cycles through the indexes 0, 1, 2, 3, and index 3 is past the last entry.
  for (int i = 0; i < 60; ++i) lang.SetLanguage("", i % 4, true, false);  // index 3 loads nothing
  while (reads < 50) std::this_thread::yield();
  // The reader is stopped only after it has done at least 50 reads.
  stop = true;
  reader.join();
  EXPECT_EQ(bad, 0);
}

TEST_F(LanguageFixture, WrittenTextsAreSavedWithTheLanguageBackup) {
  ThreeLanguages();
  TLanguage lang(base());
  // EscapeLanguageText turns the CR LF into a backslash and "n", which is the form the file then
  // holds.
  ASSERT_TRUE(lang.WriteText("TMainForm", "120", EscapeLanguageText("Achse\r\nX")));
  ASSERT_TRUE(lang.UpdateFile()) << lang.LastError();
  EXPECT_NE(ReadFileBytes(prog() + "/Ortaxdeu.txt").find("120=Achse\\nX"), std::string::npos);
  // The backup holds the file exactly as it was before the first save.
  EXPECT_EQ(ReadFileBytes(prog() + "/Ortaxdeu_bak.txt"), "[VersionInfo]\r\nLanguage=deutsch\r\n[Messages]\r\n1=Meldung\r\n");

  // Unsaved texts reach the disk when the language changes.
  lang.WriteText("TMainForm", "121", "Weg");
  // The switch saves the pending text 121 into the German file before the English one is loaded.
  ASSERT_TRUE(lang.SetLanguage("English", 0, false, false));
  EXPECT_NE(ReadFileBytes(prog() + "/Ortaxdeu.txt").find("121=Weg"), std::string::npos);
}

TEST_F(LanguageFixture, ATextThatCannotBeSavedIsReportedAndKeptInMemory) {
  ThreeLanguages();
  const std::string file = prog() + "/Ortaxdeu.txt";
  const std::string before = ReadFileBytes(file);
  // The parent folder is made searchable so that the process without root can still reach prog.
  chmod(dir.path().c_str(), 0755);
  chmod(prog().c_str(), 0555);  // an installed, read-only program folder
  // Root would ignore the folder mode, so the checks run without root; the lambda returns an empty
  // string when every check passed.
  std::string msg = RunWithoutRoot([&]() -> std::string {
    // Silences the store's own log, so that only reports through the language's reporter are
    // counted.
    SetIniErrorLog([](const std::string&) {});
    std::vector<std::string> reports;
    TLanguage lang(base());
    lang.SetErrorReporter([&](const std::string& m) { reports.push_back(m); });
    lang.WriteText("TMainForm", "120", "Achse");
    if (lang.UpdateFile()) return "a save into a read-only folder counted as done";
    if (reports.size() != 1) return "reported " + std::to_string(reports.size()) + " times";
    if (reports[0].find(file) == std::string::npos) return "the report does not name the file: " + reports[0];
    if (lang.GetSectionText("TMainForm", 120) != "Achse") return "the text was lost in memory";
    if (lang.UpdateFile()) return "second save counted as done";
    // The second failed save must not report the same failure again.
    if (reports.size() != 1) return "the same failure was reported again";
    lang.WriteText("TMainForm", "120", "");  // nothing left to save at the end
    lang.UpdateFile();
    return {};
  });
  chmod(prog().c_str(), 0755);
  EXPECT_EQ(msg, "");
  // The failed saves left the language file unchanged byte for byte.
  EXPECT_EQ(ReadFileBytes(file), before);
}

TEST(LanguageText, EscapedTextsReadBackUnchanged) {
  TMyIniFile ini("");
  const char* texts[] = {
      "plain", "Zeile1\r\nZeile2", "a\tb", "C:\\temp\\neu", "~9 und ~~", "~95", "\\65 bleibt", "ende\\",
      "\x01\x02" "7", "Grad \xC2\xB0",
  };
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    const std::string escaped = EscapeLanguageText(t);
    // The escaped form never contains CR or LF, so it fits on one INI line.
    EXPECT_EQ(escaped.find_first_of("\r\n"), std::string::npos);
    ini.WriteString("S", "k", escaped);
    // ReadText undoes the escaping and gives back the original text.
    EXPECT_EQ(ini.ReadText("S", "k"), t) << "stored as " << escaped;
  }
  // Both CR LF and a lone LF become a backslash and "n", and a backslash-n that is already there
  // is left as it is.
  EXPECT_EQ(LanguageTextLine("eins\r\nzwei\ndrei\\n"), "eins\\nzwei\\ndrei\\n");
}

TEST(LanguageInstance, CreateResetAndFree) {
  TempDir dir;
  WriteFileBytes(dir.file("Ortaxeng.txt"), "[VersionInfo]\r\nLanguage=English\r\n");
  // CreateInstance builds the shared instance from the prefix; the folder holds only the English
  // file.
  TLanguage::CreateInstance(dir.path() + "/Ortax");
  EXPECT_EQ(TLanguage::GetLanguage(), "") << "the default language is not installed";
  // There is no deutsch entry, so switching to it fails.
  EXPECT_FALSE(TLanguage::SetLanguageByName("deutsch", 0, false));
  // An empty name goes by index 0, which here is the only entry, English.
  EXPECT_TRUE(TLanguage::SetLanguageByName("", 0, false));
  // The static GetLanguage returns the path of the loaded file.
  EXPECT_EQ(TLanguage::GetLanguage(), dir.file("Ortaxeng.txt"));
  TLanguage::ResetInstance();
  EXPECT_FALSE(TLanguage::HasInstance());
}
