// Where the program keeps its data and finds the files it ships.
#pragma once

#include <string>

namespace ortax::platform {

// The common application data folder, without a trailing separator:
// $ORTAX_DATA_DIR when set (tests, portable installs), else $XDG_DATA_HOME,
// else ~/.local/share.
std::string CommonDataFolder();

// The folder of the running executable, without a trailing separator.
std::string ProgramFolder();

// Creates the folder and all its parents. True when it exists afterwards.
bool ForceDirectories(const std::string& folder);

// The path with a trailing "/" (unless empty or already there).
std::string IncludeTrailingSeparator(const std::string& path);

}  // namespace ortax::platform
