/*
 * Keeps the four stored passwords as libsodium password-hash strings, one slot per TKind, each
 * slot being none, a usable hash, or unreadable with the operator's text. The constructor reads
 * each key listed in kKeys. It turns old scrambled or plain values, and a missing master password,
 * into hashes, writes them back and saves the file once at the end. Verify and CheckSetPassword
 * then work only on the slots, while Set replaces a slot and writes and saves the file each time.
 * Plain text read from the file is zeroed before its string is dropped.
 */
#include "app/Passwords.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

#include "settings/MyIniFile.h"

namespace ortax {

namespace {

// How the store finds and treats one password in the settings file.
struct TKeyInfo {
  const char* Section;
  const char* Key;
  const char* BuiltIn;   // written hashed when the value is missing; null: none
  const char* Problem;   // the operator's text for an unreadable value
  bool Removable;        // an empty new password removes it
};

// The built-in master password of every installation. The login password
// has none: the first start of an installation chooses it.
constexpr const char* kBuiltInMaster = "tovrpk7zuneqa";

// The order must match TKind: slot i and key i belong to the TKind with value i, and the
// constructor and Set index both arrays by that value.
constexpr std::array<TKeyInfo, 4> kKeys{{
    {"Options", "PasswordConf", nullptr,
     "Das gespeicherte Passwort für Einstellungen (Options/PasswordConf) kann nicht gelesen werden; "
     "es gilt das Master-Passwort.",
     true},
    {"Options", "PasswordProg", nullptr,
     "Das gespeicherte Passwort für Programme (Options/PasswordProg) kann nicht gelesen werden; "
     "es gilt das Master-Passwort.",
     true},
    {"Options", "MasterPassword", kBuiltInMaster,
     "Das gespeicherte Master-Passwort (Options/MasterPassword) kann nicht gelesen werden.", false},
    {"TConnectForm", "LoginPassword", nullptr,
     "Das gespeicherte Login-Passwort (TConnectForm/LoginPassword) kann nicht gelesen werden.", false},
}};

// Stored values starting with this are taken as hash strings, anything else as an older form.
constexpr const char* kHashPrefix = "$argon2";

// The static keeps the first result, so the library starts once per process and a failed start
// throws again for every later store.
void StartSodium() {
  static const int started = sodium_init();
  if (started < 0) throw std::runtime_error("Die Passwort-Bibliothek kann nicht gestartet werden.");
}

// Copies a stored hash into the fixed, terminated buffer the library reads.
bool HashBuffer(const std::string& hash, char (&buf)[crypto_pwhash_STRBYTES]) {
  // The hash needs its terminating zero inside the buffer, so a value of crypto_pwhash_STRBYTES
  // characters or more is refused as unusable.
  if (hash.size() >= sizeof buf) return false;
  std::fill(std::begin(buf), std::end(buf), '\0');
  std::copy(hash.begin(), hash.end(), buf);
  return true;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Expects a character that IsHexDigit accepted.
int HexValue(char c) {
  if (c <= '9') return c - '0';
  if (c >= 'a') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Zeroes the characters before clearing, so the text does not stay in the freed buffer.
void Wipe(std::string& s) {
  if (!s.empty()) sodium_memzero(s.data(), s.size());
  s.clear();
}

}  // namespace

// Worked example: 'A' is 0x41, and 0x41 XOR 0x5A is 0x1B, which gives "1B".
std::string ScrambleLegacy(std::string_view plain) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(plain.size() * 2);
  for (char c : plain) {
    const auto b = static_cast<uint8_t>(static_cast<uint8_t>(c) ^ kLegacyScrambleKey);
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  }
  return out;
}

bool UnscrambleLegacy(std::string_view scrambled, std::string& plain) {
  // Every character is checked before `plain` is touched, so on false the caller's string is
  // unchanged.
  if (scrambled.size() % 2 != 0) return false;
  for (char c : scrambled) {
    if (!IsHexDigit(c)) return false;
  }
  plain.clear();
  for (size_t i = 0; i < scrambled.size(); i += 2) {
    const int b = HexValue(scrambled[i]) * 16 + HexValue(scrambled[i + 1]);
    plain += static_cast<char>(static_cast<uint8_t>(b) ^ kLegacyScrambleKey);
  }
  return true;
}

THashLimits THashLimits::Interactive() {
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

// Throws before anything is read when the library cannot start. A save failure is left in
// lastError_ and does not throw.
TPasswordStore::TPasswordStore(TMyIniFile& ini, THashLimits limits) : ini_(ini), limits_(limits) {
  StartSodium();
  bool changed = false;
  for (size_t i = 0; i < kKeys.size(); ++i) {
    const TKeyInfo& k = kKeys[i];
    TSlot& slot = slots_[i];
    std::string value = ini_.ReadString(k.Section, k.Key, "");
    std::string plain;
    bool legacy = false;
    // `legacy` here means "plain text is at hand and must be hashed now". That holds for the
    // built-in master, an unscrambled settings password and any other non-hash value.
    if (value.empty()) {
      if (!k.BuiltIn) continue;  // no password
      plain = k.BuiltIn;
      legacy = true;
    } else if (value.starts_with(kHashPrefix)) {
      char buf[crypto_pwhash_STRBYTES];
      // needs_rehash tells a well-formed hash (0 or 1) from a broken one (-1).
      if (HashBuffer(value, buf) && crypto_pwhash_str_needs_rehash(buf, limits_.Ops, limits_.Mem) >= 0) {
        slot.State = TState::Hash;
        slot.Hash = std::move(value);
      } else {
        slot.State = TState::Unreadable;
        slot.Problem = k.Problem;
      }
      continue;
    } else if (static_cast<TKind>(i) == TKind::Conf) {
      legacy = UnscrambleLegacy(value, plain);
      if (!legacy) {
        slot.State = TState::Unreadable;
        slot.Problem = k.Problem;
      }
    } else {
      plain = value;
      legacy = true;
    }
    // The file's value is wiped on every path that gets here, hashed or not.
    Wipe(value);
    if (!legacy) continue;
    if (MakeHash(plain, slot.Hash)) {
      slot.State = TState::Hash;
      ini_.WriteString(k.Section, k.Key, slot.Hash);
      changed = true;
    } else {
      // The old value stays in the file; nothing is let through meanwhile.
      slot.State = TState::Unreadable;
      slot.Problem = k.Problem;
    }
    Wipe(plain);
  }
  // The file is written once for all converted keys, and only when at least one changed.
  if (changed) Save();
}

bool TPasswordStore::IsSet(TKind kind) const {
  return slots_[static_cast<size_t>(kind)].State == TState::Hash;
}

bool TPasswordStore::Unreadable(TKind kind) const {
  return slots_[static_cast<size_t>(kind)].State == TState::Unreadable;
}

std::string TPasswordStore::Problem(TKind kind) const {
  return slots_[static_cast<size_t>(kind)].Problem;
}

bool TPasswordStore::Verify(TKind kind, const std::string& entry) const {
  const TSlot& slot = slots_[static_cast<size_t>(kind)];
  const bool guardsOperation = kind == TKind::Conf || kind == TKind::Prog;
  switch (slot.State) {
    // No stored settings or program password lets everything through. A missing master or login
    // password accepts nothing.
    case TState::None: return guardsOperation;
    // An unreadable settings or program password falls back to the master password, so a broken
    // value never opens the operation for anyone.
    case TState::Unreadable: return guardsOperation && VerifyMaster(entry);
    case TState::Hash: break;
  }
  char buf[crypto_pwhash_STRBYTES];
  // A stored hash too long for the buffer opens nothing.
  if (!HashBuffer(slot.Hash, buf)) return false;
  return crypto_pwhash_str_verify(buf, entry.data(), entry.size()) == 0;
}

bool TPasswordStore::Set(TKind kind, const std::string& newPassword) {
  const auto i = static_cast<size_t>(kind);
  const TKeyInfo& k = kKeys[i];
  TSlot& slot = slots_[i];
  if (newPassword.empty()) {
    if (!k.Removable) {
      lastError_ = "Dieses Passwort kann nicht entfernt werden.";
      return false;
    }
    // The slot is reset before the save, so the removal holds for this run even if Save fails.
    slot = TSlot{};
    ini_.WriteString(k.Section, k.Key, "");  // removes the key
    return Save();
  }
  std::string hash;
  // On failure the slot and the file keep the old password, and lastError_ says why.
  if (!MakeHash(newPassword, hash)) return false;
  // The new hash is in force before Save, which may still fail.
  slot = TSlot{TState::Hash, hash, ""};
  ini_.WriteString(k.Section, k.Key, hash);
  return Save();
}

bool TPasswordStore::MakeHash(const std::string& plain, std::string& hash) {
  char buf[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(buf, plain.data(), plain.size(), limits_.Ops, limits_.Mem) != 0) {
    lastError_ = "Das Passwort kann nicht verschlüsselt werden (zu wenig Speicher).";
    return false;
  }
  hash = buf;
  return true;
}

bool TPasswordStore::Save() {
  if (ini_.UpdateFile()) return true;
  lastError_ = "Das Passwort kann nicht gespeichert werden: " + ini_.LastError();
  return false;
}

TSetPasswordResult CheckSetPassword(const TPasswordStore& store, TPasswordStore::TKind kind,
                                    const std::string& oldPassword, const std::string& newPassword1,
                                    const std::string& newPassword2) {
  // Verify of an unreadable value asks the master password already.
  const bool accepted = !store.NeedsEntry(kind) || store.Verify(kind, oldPassword) ||
                        (store.IsSet(kind) && store.VerifyMaster(oldPassword));
  // With no password in force NeedsEntry is false and any old entry passes. This includes a login
  // password still to be chosen.
  if (!accepted) return TSetPasswordResult::WrongOld;
  if (newPassword1 != newPassword2) return TSetPasswordResult::Mismatch;
  // Must agree with the Removable flags in kKeys, which decide whether Set accepts an empty
  // password.
  const bool removable = kind == TPasswordStore::TKind::Conf || kind == TPasswordStore::TKind::Prog;
  if (newPassword1.empty() && !removable) return TSetPasswordResult::Empty;
  return TSetPasswordResult::Ok;
}

const char* SetPasswordMessage(TSetPasswordResult result) {
  switch (result) {
    case TSetPasswordResult::WrongOld: return kWrongPasswordText;
    case TSetPasswordResult::Mismatch: return kPasswordMismatchText;
    case TSetPasswordResult::Empty: return kPasswordEmptyText;
    case TSetPasswordResult::Ok: break;
  }
  return "";
}

}  // namespace ortax
