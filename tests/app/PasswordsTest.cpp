// The passwords: hashed storage under the old keys, migration of old values,
// unreadable values, the master and login passwords, and the rules of the
// password change dialog. Hashes use the cheapest limits here.
#include <gtest/gtest.h>

#include <sodium.h>

#include <cerrno>
#include <memory>

#include "app/Passwords.h"
#include "settings/MyIniFile.h"
#include "support/TempDir.h"

namespace ortax {
namespace {

using TKind = TPasswordStore::TKind;

const THashLimits kCheap{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
constexpr const char* kMaster = "tovrpk7zuneqa";
constexpr const char* kLogin = "KMTQX47";

// A settings file written beforehand with the given Options values.
std::string MakeFile(const test::TempDir& dir, const std::vector<std::pair<std::string, std::string>>& options) {
  const std::string file = dir.file("Ortax6.ini");
  TMyIniFile ini(file);
  for (const auto& [key, value] : options) ini.WriteString("Options", key, value);
  ini.WriteString("Options", "Keep", "me");
  EXPECT_TRUE(ini.UpdateFile());
  return file;
}

TEST(Passwords, LegacyScrambleIsTwoUpperHexDigitsPerCharacter) {
  EXPECT_EQ(ScrambleLegacy("abc"), "3B3839");  // a three-character password is six hex digits
  std::string plain;
  for (const std::string& s : std::vector<std::string>{"abc", "", "Tür 7!", std::string("\x00\xff", 2)}) {
    ASSERT_TRUE(UnscrambleLegacy(ScrambleLegacy(s), plain)) << s;
    EXPECT_EQ(plain, s);
  }
  EXPECT_TRUE(UnscrambleLegacy("3b3839", plain));
  EXPECT_EQ(plain, "abc");
  for (const char* bad : {"3B383", "3G", "3B 38", "-1"}) {
    plain = "unchanged";
    EXPECT_FALSE(UnscrambleLegacy(bad, plain)) << bad;
  }
}

TEST(Passwords, NewInstallationHasNoPasswordsAndBuiltInMasterAndALoginToChoose) {
  test::TempDir dir;
  const std::string file = MakeFile(dir, {});
  {
    TMyIniFile ini(file);
    TPasswordStore store(ini, kCheap);
    EXPECT_EQ(store.LastError(), "");
    for (TKind k : {TKind::Conf, TKind::Prog}) {
      EXPECT_FALSE(store.NeedsEntry(k));
      EXPECT_EQ(store.Problem(k), "");
      EXPECT_TRUE(store.Verify(k, ""));  // no password lets everything through
    }
    EXPECT_TRUE(store.VerifyMaster(kMaster));
    EXPECT_FALSE(store.VerifyMaster(kLogin));
    // No login password was ever told to anyone, so none is asked for: the
    // first login chooses it, and until then no entry opens the login.
    EXPECT_TRUE(store.LoginToChoose());
    for (const char* entry : {kLogin, "", kMaster}) EXPECT_FALSE(store.VerifyLogin(entry)) << entry;
  }
  // Saved at once, as hashes only; no login password is made up.
  const std::string bytes = test::ReadFileBytes(file);
  EXPECT_EQ(bytes.find(kMaster), std::string::npos);
  TMyIniFile ini(file);
  const std::string master = ini.ReadString("Options", "MasterPassword", "");
  EXPECT_TRUE(master.starts_with("$argon2id$")) << master;
  EXPECT_FALSE(ini.ValueExists("TConnectForm", "LoginPassword"));
  EXPECT_FALSE(ini.ValueExists("Options", "PasswordConf"));
  TPasswordStore again(ini, kCheap);
  EXPECT_FALSE(ini.Modified());  // nothing to migrate the second time
  EXPECT_EQ(ini.ReadString("Options", "MasterPassword", ""), master);
  EXPECT_TRUE(again.VerifyMaster(kMaster));
  EXPECT_TRUE(again.LoginToChoose());
}

TEST(Passwords, TheFirstLoginChoosesThePasswordThatLaterLoginsAskFor) {
  test::TempDir dir;
  const std::string file = MakeFile(dir, {});
  {
    TMyIniFile ini(file);
    TPasswordStore store(ini, kCheap);
    ASSERT_TRUE(store.LoginToChoose());
    // Chosen in the password dialog: twice the same, not empty.
    EXPECT_EQ(CheckSetPassword(store, TKind::Login, "", "Lab 7", "Lab 8"), TSetPasswordResult::Mismatch);
    EXPECT_EQ(CheckSetPassword(store, TKind::Login, "", "", ""), TSetPasswordResult::Empty);
    EXPECT_STREQ(SetPasswordMessage(TSetPasswordResult::Empty), "Bitte ein Passwort eingeben!");
    EXPECT_FALSE(store.Set(TKind::Login, ""));
    EXPECT_TRUE(store.LoginToChoose());
    EXPECT_EQ(CheckSetPassword(store, TKind::Login, "", "Lab 7", "Lab 7"), TSetPasswordResult::Ok);
    ASSERT_TRUE(store.Set(TKind::Login, "Lab 7")) << store.LastError();
    EXPECT_FALSE(store.LoginToChoose());
    EXPECT_TRUE(store.VerifyLogin("Lab 7"));
  }
  EXPECT_EQ(test::ReadFileBytes(file).find("Lab 7"), std::string::npos);
  TMyIniFile ini(file);
  EXPECT_TRUE(ini.ReadString("TConnectForm", "LoginPassword", "").starts_with("$argon2id$"));
  TPasswordStore next(ini, kCheap);
  EXPECT_FALSE(next.LoginToChoose());
  EXPECT_TRUE(next.VerifyLogin("Lab 7"));
  EXPECT_FALSE(next.VerifyLogin("lab 7"));
  // Changing it later needs the old one (or the master password).
  EXPECT_EQ(CheckSetPassword(next, TKind::Login, "", "x", "x"), TSetPasswordResult::WrongOld);
  EXPECT_EQ(CheckSetPassword(next, TKind::Login, kMaster, "x", "x"), TSetPasswordResult::Ok);
}

TEST(Passwords, AnInstallationWithALoginPasswordKeepsIt) {
  test::TempDir dir;
  const std::string file = dir.file("Ortax6.ini");
  {
    TMyIniFile ini(file);
    ini.WriteString("TConnectForm", "LoginPassword", kLogin);  // written by hand
  }
  TMyIniFile ini(file);
  TPasswordStore store(ini, kCheap);
  EXPECT_FALSE(store.LoginToChoose());
  EXPECT_TRUE(store.VerifyLogin(kLogin));
  EXPECT_FALSE(store.VerifyLogin("kmtqx47"));  // case counts
  EXPECT_FALSE(store.VerifyLogin(""));
  EXPECT_TRUE(ini.ReadString("TConnectForm", "LoginPassword", "").starts_with("$argon2id$"));
  // A stored value that cannot be read is no login to choose: nobody gets
  // to replace it by a first login.
  ini.WriteString("TConnectForm", "LoginPassword", "$argon2id$broken");
  TPasswordStore broken(ini, kCheap);
  EXPECT_FALSE(broken.LoginToChoose());
  EXPECT_TRUE(broken.Unreadable(TKind::Login));
  EXPECT_FALSE(broken.VerifyLogin(kLogin));
}

TEST(Passwords, OldValuesAreTakenOnceAndStoredHashed) {
  test::TempDir dir;
  const std::string file = MakeFile(dir, {{"PasswordConf", ScrambleLegacy("abc")},
                                          {"PasswordProg", "xyz 1"},
                                          {"MasterPassword", "admin-set"}});
  {
    TMyIniFile ini(file);
    TPasswordStore store(ini, kCheap);
    EXPECT_EQ(store.LastError(), "");
    EXPECT_TRUE(store.IsSet(TKind::Conf));
    EXPECT_TRUE(store.IsSet(TKind::Prog));
    EXPECT_TRUE(store.Verify(TKind::Conf, "abc"));
    EXPECT_FALSE(store.Verify(TKind::Conf, ScrambleLegacy("abc")));
    EXPECT_FALSE(store.Verify(TKind::Conf, "ABC"));
    EXPECT_TRUE(store.Verify(TKind::Prog, "xyz 1"));
    EXPECT_FALSE(store.Verify(TKind::Prog, "xyz"));
    EXPECT_FALSE(store.Verify(TKind::Prog, kMaster));  // the master only replaces an old password
    EXPECT_TRUE(store.VerifyMaster("admin-set"));       // written by hand, taken as plain text
    EXPECT_FALSE(store.VerifyMaster(kMaster));
  }
  const std::string bytes = test::ReadFileBytes(file);
  for (const char* clear : {"3B3839", "xyz 1", "admin-set"}) EXPECT_EQ(bytes.find(clear), std::string::npos) << clear;
  EXPECT_NE(bytes.find("Keep=me"), std::string::npos);
  TMyIniFile ini(file);
  TPasswordStore again(ini, kCheap);
  EXPECT_FALSE(ini.Modified());
  EXPECT_TRUE(again.Verify(TKind::Conf, "abc"));
  EXPECT_TRUE(again.Verify(TKind::Prog, "xyz 1"));
  EXPECT_TRUE(again.VerifyMaster("admin-set"));
}

TEST(Passwords, UnreadableValueIsReportedAndNeedsTheMasterPassword) {
  test::TempDir dir;
  const std::string file =
      MakeFile(dir, {{"PasswordConf", "3B38Zz"}, {"PasswordProg", "$argon2id$v=19$broken"}});
  TMyIniFile ini(file);
  TPasswordStore store(ini, kCheap);
  for (TKind k : {TKind::Conf, TKind::Prog}) {
    SCOPED_TRACE(static_cast<int>(k));
    EXPECT_TRUE(store.Unreadable(k));
    EXPECT_FALSE(store.IsSet(k));
    EXPECT_TRUE(store.NeedsEntry(k));  // never "no password"
    EXPECT_NE(store.Problem(k), "");
    EXPECT_EQ(store.Problem(k).find("3B38Zz"), std::string::npos);
    EXPECT_FALSE(store.Verify(k, ""));
    EXPECT_FALSE(store.Verify(k, "3B38Zz"));
    EXPECT_TRUE(store.Verify(k, kMaster));
    EXPECT_EQ(CheckSetPassword(store, k, "", "new", "new"), TSetPasswordResult::WrongOld);
    EXPECT_EQ(CheckSetPassword(store, k, kMaster, "new", "new"), TSetPasswordResult::Ok);
  }
  // The values stay as they were for someone to look at.
  EXPECT_EQ(ini.ReadString("Options", "PasswordConf", ""), "3B38Zz");
  EXPECT_EQ(ini.ReadString("Options", "PasswordProg", ""), "$argon2id$v=19$broken");
  // A new password replaces the unreadable one.
  ASSERT_TRUE(store.Set(TKind::Conf, "fresh"));
  EXPECT_FALSE(store.Unreadable(TKind::Conf));
  EXPECT_EQ(store.Problem(TKind::Conf), "");
  EXPECT_TRUE(store.Verify(TKind::Conf, "fresh"));
}

TEST(Passwords, ChangingAPasswordFollowsTheDialogRules) {
  test::TempDir dir;
  const std::string file = MakeFile(dir, {});
  TMyIniFile ini(file);
  TPasswordStore store(ini, kCheap);
  ASSERT_TRUE(store.Set(TKind::Conf, "s3cret"));
  EXPECT_TRUE(store.IsSet(TKind::Conf));

  struct Case {
    TKind kind;
    const char* old;
    const char* new1;
    const char* new2;
    TSetPasswordResult result;
  };
  const Case cases[] = {
      {TKind::Conf, "", "a", "a", TSetPasswordResult::WrongOld},
      {TKind::Conf, "S3CRET", "a", "a", TSetPasswordResult::WrongOld},
      {TKind::Conf, "s3cret", "a", "b", TSetPasswordResult::Mismatch},
      {TKind::Conf, "s3cret", "a", "a", TSetPasswordResult::Ok},
      {TKind::Conf, kMaster, "", "", TSetPasswordResult::Ok},
      {TKind::Prog, "", "x", "x", TSetPasswordResult::Ok},  // none set: no old one asked
      {TKind::Prog, "whatever", "x", "y", TSetPasswordResult::Mismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.old) + "/" + c.new1 + "/" + c.new2);
    EXPECT_EQ(CheckSetPassword(store, c.kind, c.old, c.new1, c.new2), c.result);
  }
  EXPECT_STREQ(SetPasswordMessage(TSetPasswordResult::WrongOld), "Passwort ist falsch!");
  EXPECT_STREQ(SetPasswordMessage(TSetPasswordResult::Mismatch), "Bitte die 2. Eingabe des Passworts überprüfen!");

  // An empty new password removes the protection, in the file too.
  ASSERT_TRUE(store.Set(TKind::Conf, ""));
  EXPECT_FALSE(store.NeedsEntry(TKind::Conf));
  EXPECT_FALSE(TMyIniFile(file).ValueExists("Options", "PasswordConf"));

  // The master password can be changed, not removed.
  EXPECT_FALSE(store.Set(TKind::Master, ""));
  EXPECT_TRUE(store.VerifyMaster(kMaster));
  ASSERT_TRUE(store.Set(TKind::Master, "other master"));
  EXPECT_FALSE(store.VerifyMaster(kMaster));
  ASSERT_TRUE(store.Set(TKind::Prog, "p"));
  EXPECT_EQ(CheckSetPassword(store, TKind::Prog, "other master", "q", "q"), TSetPasswordResult::Ok);
  EXPECT_EQ(CheckSetPassword(store, TKind::Prog, kMaster, "q", "q"), TSetPasswordResult::WrongOld);
}

TEST(Passwords, FailedSaveIsReportedAndThePasswordStillHolds) {
  test::TempDir dir;
  const std::string file = MakeFile(dir, {{"PasswordProg", "old"}});
  const std::string before = test::ReadFileBytes(file);
  TMyIniFile ini(file);
  ini.SetWriteHook([](int, const char*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  });
  TPasswordStore store(ini, kCheap);
  EXPECT_NE(store.LastError(), "");  // the migration could not be saved
  EXPECT_TRUE(store.Verify(TKind::Prog, "old"));
  EXPECT_FALSE(store.Set(TKind::Prog, "new"));
  EXPECT_NE(store.LastError(), "");
  EXPECT_TRUE(store.Verify(TKind::Prog, "new"));
  EXPECT_EQ(test::ReadFileBytes(file), before);  // the file is left whole
  ini.SetWriteHook(nullptr);
  EXPECT_TRUE(ini.UpdateFile());  // the next save writes the hashes
  EXPECT_EQ(test::ReadFileBytes(file).find("PasswordProg=old"), std::string::npos);
}

}  // namespace
}  // namespace ortax
