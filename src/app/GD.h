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
  // The settings file (in memory only when it could not be made).
  std::unique_ptr<TMyIniFile> Settings;

  std::string SettingsFileName() const { return DataDir + BaseName + ".ini"; }
  std::string SaveFileName() const { return DataDir + BaseName + "_saveFile.txt"; }

 private:
  void EnsureFile(const std::string& name, const TGDWarning& warning);
};

}  // namespace ortax
