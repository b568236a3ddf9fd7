#include "app/GD.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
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
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// Copies `from` to `to` through a temporary file in the target folder, so
// that a failed copy never leaves a half-written settings file. The copy
// gets the permissions of the shipped file.
bool CopyAtomically(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  platform::TAtomicFileOptions options;
  options.Mode = static_cast<int>(st.st_mode & 07777);
  platform::TAtomicFile out(to, options);
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(in);
      return false;  // the unfinished copy is discarded
    }
    if (n == 0 || !out.Write(std::string_view(buf, static_cast<size_t>(n)))) break;
  }
  ::close(in);
  return out.Commit();
}

}  // namespace

bool TGD::InstallationFromArgs(const std::vector<std::string>& args, std::string& id, std::string& error) {
  id = kDefaultInstallation;
  error.clear();
  for (const std::string& a : args) {
    if (!StartsWithNoCase(a, "/kennung")) continue;
    std::string name = a.size() > 9 ? a.substr(9) : std::string();
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos ||
        name.find("..") != std::string::npos || name.find('\0') != std::string::npos) {
      error = "Ungültige Kennung \"" + name + "\": der Name wird ein Ordnername und darf weder leer sein noch "
              "\"/\", \"\\\" oder \"..\" enthalten.";
      return false;
    }
    id = name;
    return true;
  }
  return true;
}

TGD::TGD(const std::vector<std::string>& args, TGDWarning warning, const std::string& programDir) {
  ProgramDir = platform::IncludeTrailingSeparator(programDir);
  std::string error;
  if (!InstallationFromArgs(args, InstallationId, error)) throw std::runtime_error(error);
  DataDir = platform::CommonDataFolder() + "/Brell/" + InstallationId + "/";
  if (!platform::ForceDirectories(DataDir)) {
    throw std::runtime_error("Datenordner kann nicht angelegt werden: " + DataDir);
  }
  EnsureFile(BaseName + ".ini", warning);
  EnsureFile(BaseName + "_saveFile.txt", warning);
  // Without a file (a folder that refuses it) the settings live in memory;
  // saving them then fails and is reported where they are saved.
  Settings = std::make_unique<TMyIniFile>(SettingsFileName());

  TempDir = DataDir;
  if (Settings) {
    std::string temp = Settings->ReadString(BaseName, "TempPath", DataDir);
    if (!temp.empty()) TempDir = platform::IncludeTrailingSeparator(temp);
  }
  if (!platform::ForceDirectories(TempDir)) {
    if (warning) warning("Warnung", "Temporärer Ordner kann nicht angelegt werden: " + TempDir);
    TempDir = DataDir;
  }
}

TGD::~TGD() = default;

void TGD::EnsureFile(const std::string& name, const TGDWarning& warning) {
  const std::string target = DataDir + name;
  std::error_code ec;
  if (fs::exists(target, ec)) return;
  const std::string shipped = ProgramDir + name;
  if (fs::is_regular_file(shipped, ec) && CopyAtomically(shipped, target)) return;
  if (warning) warning("Warnung", "Datei fehlt: " + name + "\r\n" + "Datei wird in Arbeitsverzeichnis Erzeugt");
  std::ofstream out(target, std::ios::binary | std::ios::app);
  if (!out) {
    if (warning) warning("Warnung", "Datei kann nicht angelegt werden: " + target);
  }
}

}  // namespace ortax
