/*
 * Works out the program's folders from environment variables and /proc, and creates folders, all
 * as plain strings.
 */
#include "platform/Paths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace ortax::platform {

static std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

static std::string StripTrailing(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

std::string CommonDataFolder() {
  std::string dir = Env("ORTAX_DATA_DIR");
  if (!dir.empty()) return StripTrailing(dir);
  dir = Env("XDG_DATA_HOME");
  // XDG_DATA_HOME counts only when absolute, while ORTAX_DATA_DIR is taken as given; with
  // HOME="/home/u/" the result is "/home/u/.local/share".
  if (!dir.empty() && dir.front() == '/') return StripTrailing(dir);
  std::string home = Env("HOME");
  if (home.empty()) home = "/tmp";
  return StripTrailing(home) + "/.local/share";
}

std::string ProgramFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // When the link cannot be read, the current directory is returned.
  if (ec) return fs::current_path(ec).string();
  return exe.parent_path().string();
}

bool ForceDirectories(const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The result comes from is_directory, not from the create call, so a folder that already existed
  // counts as success.
  return fs::is_directory(folder, ec);
}

std::string IncludeTrailingSeparator(const std::string& path) {
  if (path.empty() || path.back() == '/') return path;
  return path + "/";
}

}  // namespace ortax::platform
