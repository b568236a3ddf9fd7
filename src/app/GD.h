// Global program data: where the program's files are, which installation
// it serves, and its settings file. One instance, created first at start and
// freed when the main window goes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ortax {

class TMyIniFile;

// Shows a warning to the operator (caption, text).
using TGDWarning = std::function<void(const std::string& caption, const std::string& text)>;

class TGD {
 public:
  static constexpr const char* kBaseName = "Ortax6";
  static constexpr const char* kDefaultInstallation = "Ortax6_DevelWorkingDir";

  // `args`: the command-line parameters without the program name.
  // `programDir`: where the shipped copies of the settings files lie.
  // Throws std::runtime_error with an operator's text when the installation
  // identifier is refused or the data folder cannot be made.
  TGD(const std::vector<std::string>& args, TGDWarning warning, const std::string& programDir);
  ~TGD();
  TGD(const TGD&) = delete;
  TGD& operator=(const TGD&) = delete;

  // The installation identifier named by "/kennung=NAME" (the first
  // parameter whose first 8 characters are "/kennung", any case, from its
  // 10th character on), or the default. It becomes a folder name, so an
  // empty name, a name with "/" or "\" and "." or ".." are refused: the
  // result is false and `error` says why.
  static bool InstallationFromArgs(const std::vector<std::string>& args, std::string& id, std::string& error);

  std::string ProgramDir;      // with a trailing "/"
  std::string BaseName = kBaseName;
  std::string DataDir;         // common data folder + "/Brell/" + id + "/"
  std::string InstallationId;
  std::string TempDir;         // with a trailing "/"
  // The settings file (in memory only when it could not be made or put
  // aside).
  std::unique_ptr<TMyIniFile> Settings;

  std::string SettingsFileName() const { return DataDir + BaseName + ".ini"; }
  std::string SaveFileName() const { return DataDir + BaseName + "_saveFile.txt"; }

  // The warning for a file missing from the data folder (`folder`) and made
  // there.
  static std::string MissingFileText(const std::string& name, const std::string& folder);
  // Why a settings file just opened cannot be used, naming the file; empty
  // when it can. A file that could not be read, or whose contents are not
  // a settings text (TMyIniFile::TextVerdict), cannot be used.
  static std::string SettingsProblem(const TMyIniFile& ini);
  // Puts a file aside under the name `fileName` + ".unreadable" (".2", ".3",
  // ... after it when that name is taken; an existing file is never
  // replaced). True with the new name in `keptAs`; false with `error`.
  static bool KeepAside(const std::string& fileName, std::string& keptAs, std::string& error);

 private:
  // Ensures the file in the data folder: copied from the program folder, or
  // made empty (with the warning when `warnMissing`).
  void EnsureFile(const std::string& name, const TGDWarning& warning, bool warnMissing = true);
  // Opens the settings file. One that cannot be read as settings is put
  // aside and replaced by the shipped defaults (or an empty file), and the
  // operator is told with its name; one that cannot be read at all stays
  // untouched and is not saved over.
  void OpenSettings(const TGDWarning& warning);
};

}  // namespace ortax
