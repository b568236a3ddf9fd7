#include "app/BugReport.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <sstream>

#include "platform/Paths.h"
#include "settings/MyIniFile.h"

namespace ortax {

namespace {

constexpr const char* kSealPrefix = "sb1:";
constexpr const char* kKeyFileName = "BugReport.key";

bool StartSodium() {
  static const int started = sodium_init();
  return started >= 0;
}

std::string FirstLine(const std::string& text) {
  const size_t end = text.find_first_of("\r\n");
  return end == std::string::npos ? text : text.substr(0, end);
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string SystemError(int err) { return std::strerror(err); }

// Reads the key file: exactly one key's bytes.
bool ReadKey(const std::string& keyFile, unsigned char (&key)[crypto_secretbox_KEYBYTES], std::string& error) {
  const int fd = ::open(keyFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    error = "The key file " + keyFile + " cannot be opened: " + SystemError(errno);
    return false;
  }
  unsigned char buf[crypto_secretbox_KEYBYTES + 1];
  size_t have = 0;
  while (have < sizeof buf) {
    const ssize_t n = ::read(fd, buf + have, sizeof buf - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  ::close(fd);
  if (have != crypto_secretbox_KEYBYTES) {
    sodium_memzero(buf, sizeof buf);
    error = "The key file " + keyFile + " is damaged (it does not hold one key).";
    return false;
  }
  std::memcpy(key, buf, sizeof key);
  sodium_memzero(buf, sizeof buf);
  return true;
}

// Reads the key, or makes the key file when there is none. A file made at
// the same time by another process wins: its key is read.
bool EnsureKey(const std::string& keyFile, unsigned char (&key)[crypto_secretbox_KEYBYTES], std::string& error) {
  struct stat st {};
  if (::lstat(keyFile.c_str(), &st) == 0) return ReadKey(keyFile, key, error);
  if (errno != ENOENT) {
    error = "The key file " + keyFile + " cannot be read: " + SystemError(errno);
    return false;
  }
  const size_t slash = keyFile.rfind('/');
  if (slash != std::string::npos && slash > 0 && !platform::ForceDirectories(keyFile.substr(0, slash))) {
    error = "The folder of the key file " + keyFile + " cannot be made.";
    return false;
  }
  crypto_secretbox_keygen(key);
  platform::TAtomicFileOptions options;
  options.Mode = 0600;
  options.Replace = false;
  const platform::TAtomicFileResult written = platform::ReplaceFileContents(
      keyFile, std::string_view(reinterpret_cast<const char*>(key), sizeof key), options);
  if (written) return true;
  sodium_memzero(key, sizeof key);
  if (written.Errno == EEXIST) return ReadKey(keyFile, key, error);
  error = written.Error;
  return false;
}

}  // namespace

const std::vector<std::string>& BugReportControllers() {
  static const std::vector<std::string> list{"Vantik VK",  "Vantik VP", "Vantik VD", "Vantik PC",
                                             "Vantik PP",  "Vantik PE", "Vantik EE", "Ferro FR",
                                             "Vantik NDR", "others"};
  return list;
}

const std::vector<std::string>& BugReportKinds() {
  static const std::vector<std::string> list{"Errors in communication",     "Unknown Error accured",
                                             "Wrong data shown",            "Program Crashed",
                                             "Mistakes in Texts",           "Better user experience",
                                             "New Feature",                 "Function not working at all",
                                             "Function not working correct", "others"};
  return list;
}

const std::vector<std::string>& BugReportUrgencies() {
  static const std::vector<std::string> list{"Immediately", "Before next release", "If there is time left"};
  return list;
}

std::locale UserLocale() {
  try {
    return std::locale("");
  } catch (const std::exception&) {
    return std::locale::classic();
  }
}

std::string BugReportDateText(std::chrono::system_clock::time_point when, const std::locale& locale) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  localtime_r(&t, &tm);
  std::ostringstream out;
  out.imbue(locale);
  out << std::put_time(&tm, "%x %X");
  return out.str();
}

std::vector<std::string> BugReportLines(const TBugReportFields& f, const std::string& dateText) {
  std::vector<std::string> lines{
      "Programm:      \t\t" + f.ProgramName,
      "Maschine:      \t\t" + f.Maschine,
      "Steuerung:     \t\t" + f.Steuerung,
      "Bugart:        \t\t" + f.Bugart,
      "Dringlichkeit: \t\t" + f.Dringlichkeit,
      "Datum:         \t\t" + dateText,
      "Bug-Reporter:  \t" + f.Reporter,
      "Betriebssystem:\t" + f.OperatingSystem,
      "",
      "DESCRIPTION:   ",
  };
  for (std::string& line : SplitTextLines(f.Text)) lines.push_back(std::move(line));
  return lines;
}

TBugReportGap CheckBugReport(const TBugReportFields& f) {
  if (FirstLine(f.Text) == kBugReportPlaceholder) return TBugReportGap::Placeholder;
  const std::pair<const std::string*, TBugReportGap> order[] = {
      {&f.Text, TBugReportGap::Text},
      {&f.Maschine, TBugReportGap::Maschine},
      {&f.Steuerung, TBugReportGap::Steuerung},
      {&f.Bugart, TBugReportGap::Bugart},
      {&f.Dringlichkeit, TBugReportGap::Dringlichkeit},
      {&f.Reporter, TBugReportGap::Reporter},
      {&f.OperatingSystem, TBugReportGap::OperatingSystem},
  };
  for (const auto& [text, gap] : order)
    if (text->empty()) return gap;
  return TBugReportGap::None;
}

std::string ChangeFileExt(const std::string& fileName, const std::string& ext) {
  const size_t slash = fileName.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || dot <= nameStart) return fileName + ext;
  return fileName.substr(0, dot) + ext;
}

std::string BugReportFileText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

platform::TAtomicFileResult SaveBugReport(const std::string& fileName, const std::vector<std::string>& lines) {
  return platform::ReplaceFileContents(fileName, BugReportFileText(lines));
}

// ---- secrets ----------------------------------------------------------------

bool SealSecret(const std::string& plain, const std::string& keyFile, std::string& sealed, std::string& error) {
  if (!StartSodium()) {
    error = "The encryption library cannot be started.";
    return false;
  }
  unsigned char key[crypto_secretbox_KEYBYTES];
  if (!EnsureKey(keyFile, key, error)) return false;
  std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(box.data());
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                        plain.size(), nonce, key);
  sodium_memzero(key, sizeof key);
  std::string b64(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(b64.data(), b64.size(), reinterpret_cast<const unsigned char*>(box.data()), box.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  b64.resize(std::strlen(b64.c_str()));
  sealed = kSealPrefix + b64;
  return true;
}

bool OpenSecret(const std::string& sealed, const std::string& keyFile, std::string& plain, std::string& error) {
  if (!StartSodium()) {
    error = "The encryption library cannot be started.";
    return false;
  }
  const std::string prefix = kSealPrefix;
  if (sealed.compare(0, prefix.size(), prefix) != 0) {
    error = "The stored value is not an encrypted password.";
    return false;
  }
  const std::string b64 = sealed.substr(prefix.size());
  std::string box(b64.size(), '\0');
  size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(box.data()), box.size(), b64.data(), b64.size(), nullptr,
                        &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    error = "The stored password is damaged.";
    return false;
  }
  unsigned char key[crypto_secretbox_KEYBYTES];
  if (!ReadKey(keyFile, key, error)) return false;
  const auto* nonce = reinterpret_cast<const unsigned char*>(box.data());
  const size_t sealedLen = len - crypto_secretbox_NONCEBYTES;
  std::string out(sealedLen - crypto_secretbox_MACBYTES, '\0');
  const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(out.data()),
                                            nonce + crypto_secretbox_NONCEBYTES, sealedLen, nonce, key);
  sodium_memzero(key, sizeof key);
  if (rc != 0) {
    error = "The stored password does not fit the key file " + keyFile + " (changed or damaged).";
    return false;
  }
  plain = std::move(out);
  return true;
}

// ---- mail settings ------------------------------------------------------------

std::string BugMailKeyFile(const std::string& dataFolder) {
  return platform::IncludeTrailingSeparator(dataFolder) + kKeyFileName;
}

TBugMailSettings ReadBugMailSettings(TMyIniFile& ini, const std::string& keyFile) {
  const std::string sec = kBugReportSection;
  TBugMailSettings s;
  s.Server = ini.ReadString(sec, "Server", "");
  const int32_t port = ini.ReadInteger(sec, "Port", s.Port);
  if (port >= 1 && port <= 65535) s.Port = port;
  const std::string tls = Lower(ini.ReadString(sec, "TlsMode", "STARTTLS"));
  s.Tls = (tls == "smtps" || tls == "implicit") ? TMailTls::Implicit : TMailTls::StartTls;
  s.Sender = ini.ReadString(sec, "Sender", "");
  s.Recipient = ini.ReadString(sec, "Recipient", "");
  s.Login = ini.ReadString(sec, "Login", "");
  s.CaFile = ini.ReadString(sec, "CaFile", "");
  const int32_t timeout = ini.ReadInteger(sec, "TimeoutSeconds", s.TimeoutSeconds);
  if (timeout >= 1 && timeout <= 600) s.TimeoutSeconds = timeout;
  const std::string sealed = ini.ReadString(sec, "Password", "");
  if (!sealed.empty()) {
    std::string error;
    if (!OpenSecret(sealed, keyFile, s.Password, error))
      s.PasswordProblem = "The stored mail password (BugReport/Password) cannot be read: " + error +
                          " Enter it again in the mail settings.";
  }
  return s;
}

bool WriteBugMailSettings(TMyIniFile& ini, const TBugMailSettings& s, const std::string& keyFile,
                          std::string& error) {
  const std::string sec = kBugReportSection;
  ini.WriteString(sec, "Server", s.Server);
  ini.WriteInteger(sec, "Port", s.Port);
  ini.WriteString(sec, "TlsMode", s.Tls == TMailTls::Implicit ? "SMTPS" : "STARTTLS");
  ini.WriteString(sec, "Sender", s.Sender);
  ini.WriteString(sec, "Recipient", s.Recipient);
  ini.WriteString(sec, "Login", s.Login);
  ini.WriteString(sec, "CaFile", s.CaFile);
  ini.WriteInteger(sec, "TimeoutSeconds", s.TimeoutSeconds);
  if (s.Password.empty()) {
    ini.WriteString(sec, "Password", "");
    return true;
  }
  std::string sealed;
  if (!SealSecret(s.Password, keyFile, sealed, error)) return false;
  ini.WriteString(sec, "Password", sealed);
  return true;
}

}  // namespace ortax
