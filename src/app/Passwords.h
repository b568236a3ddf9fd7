// The passwords of the main window: the settings password, the program
// password, the master password (accepted as old password when one is
// changed) and the connect dialog's login password.
//
// Every password lives in the settings file as a salted hash (argon2id)
// under its key: "Options"/"PasswordConf", "Options"/"PasswordProg",
// "Options"/"MasterPassword", "TConnectForm"/"LoginPassword". Values of
// older versions are taken once and stored hashed at once: a PasswordConf
// of hex pairs is the old scrambled form (each byte XOR kLegacyScrambleKey),
// any other value that is not a hash is plain text (PasswordProg, and a
// master or login password an administrator wrote by hand). A missing master
// password gets the hash of the built-in one, so an administrator can change
// it in the file. A missing login password is one still to be chosen: the
// first login of an installation sets it (LoginToChoose), so nobody is
// asked for a password that was never told.
//
// A stored value that cannot be read is reported (Problem) and never taken
// for "no password": the operation it guards then needs the master password.
// No password is ever logged, shown or written in the clear.
//
// Used by the main thread only; hashing takes about a tenth of a second.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ortax {

class TMyIniFile;

// The byte every character of the old scrambled settings password was
// combined with.
inline constexpr uint8_t kLegacyScrambleKey = 0x5A;

// Old scrambled form: each byte XOR kLegacyScrambleKey as two upper-case
// hex digits ("abc" -> "3B3839").
std::string ScrambleLegacy(std::string_view plain);
// The reverse; false when the text is not made of hex pairs (either case).
bool UnscrambleLegacy(std::string_view scrambled, std::string& plain);

inline constexpr const char* kWrongPasswordText = "Passwort ist falsch!";
inline constexpr const char* kPasswordMismatchText = "Bitte die 2. Eingabe des Passworts überprüfen!";
inline constexpr const char* kPasswordEmptyText = "Bitte ein Passwort eingeben!";

// Cost of one hash. Interactive by default; tests may pass cheaper limits.
struct THashLimits {
  unsigned long long Ops;
  size_t Mem;
  static THashLimits Interactive();
};

class TPasswordStore {
 public:
  enum class TKind { Conf = 0, Prog = 1, Master = 2, Login = 3 };

  // Reads the four values. Old forms and missing master or login passwords
  // are stored hashed at once and the file is saved; a failed save is kept
  // in LastError() (the passwords still work for this run). Throws
  // std::runtime_error when the hashing library cannot start.
  explicit TPasswordStore(TMyIniFile& ini, THashLimits limits = THashLimits::Interactive());

  // A password is in force.
  bool IsSet(TKind kind) const;
  // The stored value cannot be read (see Problem).
  bool Unreadable(TKind kind) const;
  // Something must be entered before the guarded operation: IsSet or
  // Unreadable. False means "no password": everything is let through.
  bool NeedsEntry(TKind kind) const { return IsSet(kind) || Unreadable(kind); }
  // Why the stored value cannot be used; empty when it can.
  std::string Problem(TKind kind) const;
  // No login password is stored (a new installation): the login chooses
  // one (Set with TKind::Login) instead of asking for it. Until then
  // VerifyLogin accepts nothing.
  bool LoginToChoose() const { return !NeedsEntry(TKind::Login); }

  // True when the entry opens what `kind` guards: the password itself; with
  // no password set (settings and program) anything; with an unreadable
  // value only the master password; an unreadable or missing master or login
  // password accepts nothing.
  bool Verify(TKind kind, const std::string& entry) const;
  bool VerifyMaster(const std::string& entry) const { return Verify(TKind::Master, entry); }
  bool VerifyLogin(const std::string& entry) const { return Verify(TKind::Login, entry); }

  // Stores the new password hashed and saves the file; an empty one removes
  // the settings or program password (the master and login passwords cannot
  // be removed: false). False with LastError() when hashing or saving failed;
  // a password that could not be saved is in force for this run.
  bool Set(TKind kind, const std::string& newPassword);

  // The last failed save or hash; empty when none.
  const std::string& LastError() const { return lastError_; }

 private:
  enum class TState { None, Hash, Unreadable };
  struct TSlot {
    TState State = TState::None;
    std::string Hash;
    std::string Problem;
  };

  bool MakeHash(const std::string& plain, std::string& hash);
  bool Save();

  TMyIniFile& ini_;
  THashLimits limits_;
  std::array<TSlot, 4> slots_;
  std::string lastError_;
};

enum class TSetPasswordResult { Ok, WrongOld, Mismatch, Empty };

// The rules of the password change dialog. The old password is accepted when
// no password is in force, when it is the current one or when it is the
// master password (an unreadable stored value needs the master password).
// Then both new entries must be equal; an empty new password removes the
// settings or program password, while the master and login passwords need
// one (Empty). Checks only; on Ok the caller stores the new password with
// Set. The message to show for a refusal is SetPasswordMessage().
TSetPasswordResult CheckSetPassword(const TPasswordStore& store, TPasswordStore::TKind kind,
                                    const std::string& oldPassword, const std::string& newPassword1,
                                    const std::string& newPassword2);
// kWrongPasswordText, kPasswordMismatchText, kPasswordEmptyText, or "" for Ok.
const char* SetPasswordMessage(TSetPasswordResult result);

}  // namespace ortax
