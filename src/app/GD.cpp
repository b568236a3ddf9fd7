/*
 * Sets up the program's folders and its settings file at start. The constructor reads the
 * installation identifier from the parameters, creates the data folder from it, copies the shipped
 * settings and save files from the program folder where they are missing, and opens the settings;
 * only then can the temporary folder be read from them. DataDir must therefore be set before
 * EnsureFile and OpenSettings run. OpenSettings uses SettingsProblem to judge the file and
 * KeepAside to move a file that is not settings text out of the way before making a new one.
 */
#include "app/GD.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "settings/MyIniFile.h"

namespace fs = std::filesystem;

namespace ortax {

namespace {

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    // Casting to unsigned char keeps std::tolower defined for bytes above 127.
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool TGD::InstallationFromArgs(const std::vector<std::string>& args, std::string& id, std::string& error) {
  id = kDefaultInstallation;
  error.clear();
  for (const std::string& a : args) {
    if (!StartsWithNoCase(a, "/kennung")) continue;
    // The name starts at index 9, skipping the one character after "/kennung", whatever it is:
    // "/Kennung=Lab1" gives "Lab1", while "/kennung=" gives an empty name, which is refused.
    std::string name = a.size() > 9 ? a.substr(9) : std::string();
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos ||
        name.find("..") != std::string::npos || name.find('\0') != std::string::npos) {
      error = "Ungültige Kennung \"" + name + "\": der Name wird ein Ordnername und darf weder leer sein noch "
              "\"/\", \"\\\" oder \"..\" enthalten.";
      return false;
    }
    id = name;
    // Only the first matching parameter counts; later ones are ignored.
    return true;
  }
  return true;
}

TGD::TGD(const std::vector<std::string>& args, TGDWarning warning, const std::string& programDir) {
  // The trailing separator lets file names be appended directly.
  ProgramDir = platform::IncludeTrailingSeparator(programDir);
  std::string error;
  if (!InstallationFromArgs(args, InstallationId, error)) throw std::runtime_error(error);
  DataDir = platform::CommonDataFolder() + "/Brell/" + InstallationId + "/";
  if (!platform::ForceDirectories(DataDir)) {
    throw std::runtime_error("Datenordner kann nicht angelegt werden: " + DataDir);
  }
  // Both files are made before the settings are opened, so a new installation starts from the
  // shipped copies.
  EnsureFile(BaseName + ".ini", warning);
  EnsureFile(BaseName + "_saveFile.txt", warning);
  OpenSettings(warning);

  TempDir = DataDir;
  if (Settings) {
    std::string temp = Settings->ReadString(BaseName, "TempPath", DataDir);
    // An empty TempPath value keeps the data folder.
    if (!temp.empty()) TempDir = platform::IncludeTrailingSeparator(temp);
  }
  if (!platform::ForceDirectories(TempDir)) {
    if (warning) warning("Warnung", "Temporärer Ordner kann nicht angelegt werden: " + TempDir);
    // A temporary folder that cannot be made falls back to the data folder.
    TempDir = DataDir;
  }
}

TGD::~TGD() = default;

std::string TGD::MissingFileText(const std::string& name, const std::string& folder) {
  return "Datei fehlt: " + name + "\r\nDatei wird im Installationsordner erzeugt: " + folder;
}

void TGD::EnsureFile(const std::string& name, const TGDWarning& warning, bool warnMissing) {
  const std::string target = DataDir + name;
  std::error_code ec;
  // Anything already present under the name is left alone; an error while checking counts as
  // absent.
  if (fs::exists(target, ec)) return;
  const std::string shipped = ProgramDir + name;
  // A failed copy falls through to making an empty file.
  if (fs::is_regular_file(shipped, ec) && platform::CopyFileAtomically(shipped, target)) return;
  if (warning && warnMissing) warning("Warnung", MissingFileText(name, DataDir));
  // Append mode creates the file without truncating one that appeared meanwhile.
  std::ofstream out(target, std::ios::binary | std::ios::app);
  if (!out) {
    if (warning) warning("Warnung", "Datei kann nicht angelegt werden: " + target);
  }
}

std::string TGD::SettingsProblem(const TMyIniFile& ini) {
  const std::string& name = ini.FileName();
  // A store with no file name is kept in memory only and has nothing to report.
  if (name.empty()) return {};
  const std::string error = ini.LastError();
  // A read error is reported before any judgement of the contents.
  if (!error.empty()) return "Die Einstellungsdatei kann nicht gelesen werden: " + name + "\r\n" + error;
  const char* why = nullptr;
  switch (ini.TextVerdict()) {
    case TSettingsText::Ok: return {};
    case TSettingsText::InvalidUtf16:
      why = "Sie ist als UTF-16-Text gekennzeichnet, enthält aber ungültige Zeichenfolgen.";
      break;
    case TSettingsText::Binary:
      why = "Sie enthält überwiegend Binärdaten (Null- oder Steuerzeichen) statt Text.";
      break;
    case TSettingsText::NoSettingsLines:
      why = "Keine ihrer Zeilen ist ein Abschnitt [Name], ein Eintrag Name=Wert, ein Kommentar oder leer.";
      break;
  }
  return "Die Datei ist keine Einstellungsdatei: " + name + "\r\n" + why;
}

bool TGD::KeepAside(const std::string& fileName, std::string& keptAs, std::string& error) {
  for (int n = 1; n <= 999; ++n) {
    // Names tried: fileName.unreadable, then fileName.unreadable.2 up to fileName.unreadable.999.
    const std::string name = fileName + ".unreadable" + (n == 1 ? std::string() : "." + std::to_string(n));
    // A second name for the file, then the old one goes: a file already
    // under the new name is never replaced.
    const int linked = ::link(fileName.c_str(), name.c_str()) == 0 ? 0 : errno;
    if (linked == 0) {
      if (::unlink(fileName.c_str()) != 0) {
        const int err = errno;
        ::unlink(name.c_str());
        error = std::strerror(err);
        return false;
      }
      keptAs = name;
      return true;
    }
    if (linked == EEXIST) continue;
    // Only these errors mean the file system lacks hard links; any other error ends the attempt.
    if (linked != EPERM && linked != EOPNOTSUPP && linked != EMLINK && linked != ENOSYS) {
      error = std::strerror(linked);
      return false;
    }
    // A file system without hard links: rename, while the name is free.
    struct stat st {};
    // Any existing entry under the name, even a dangling link, makes the next number be tried.
    if (::lstat(name.c_str(), &st) == 0) continue;
    if (::rename(fileName.c_str(), name.c_str()) != 0) {
      error = std::strerror(errno);
      return false;
    }
    keptAs = name;
    return true;
  }
  error = "zu viele aufbewahrte Dateien";
  return false;
}

void TGD::OpenSettings(const TGDWarning& warning) {
  // Without a file (a folder that refuses it) the settings live in memory;
  // saving them then fails and is reported where they are saved.
  Settings = std::make_unique<TMyIniFile>(SettingsFileName());
  const std::string problem = SettingsProblem(*Settings);
  if (problem.empty()) return;
  // An Ok verdict together with a problem means the read itself failed.
  if (Settings->TextVerdict() == TSettingsText::Ok) {
    // Not readable at all (permissions): the store refuses to save over it.
    if (warning) {
      warning("Warnung", problem + "\r\nEs gelten die Standardeinstellungen; die Datei wird nicht überschrieben.");
    }
    return;
  }
  // The store is dropped before the file is moved, so it cannot write to the old name.
  Settings.reset();  // nothing was changed, so nothing is saved
  std::string keptAs, error;
  if (!KeepAside(SettingsFileName(), keptAs, error)) {
    // It stays where it is, untouched: the settings of this run are not saved.
    Settings = std::make_unique<TMyIniFile>(std::string());
    if (warning) {
      warning("Warnung", problem + "\r\nSie kann nicht beiseitegelegt werden (" + error +
                             "). Es gelten die Standardeinstellungen; Änderungen werden nicht gespeichert.");
    }
    return;
  }
  // The file is made again without the missing-file warning, because the warning below already
  // tells the operator what happened.
  EnsureFile(BaseName + ".ini", warning, false);
  Settings = std::make_unique<TMyIniFile>(SettingsFileName());
  if (warning) {
    warning("Warnung", problem + "\r\nSie ist unverändert aufbewahrt als " + keptAs +
                           "\r\nEs gelten die Standardeinstellungen.");
  }
}

}  // namespace ortax
