/*
 * Keeps one dlopen handle and its path; Load closes any earlier library before checking the new
 * path, so a failed Load also leaves the object unloaded.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

namespace ortax::platform {

TDynamicLibrary::~TDynamicLibrary() { Close(); }

bool TDynamicLibrary::Load(const std::string& absolutePath, std::string* error) {
  Close();
  if (absolutePath.empty() || absolutePath.front() != '/') {
    if (error) *error = "not an absolute path: \"" + absolutePath + "\"";
    return false;
  }
  dlerror();  // clear an old message
  // RTLD_NOW resolves every symbol here, so a missing one fails the load, not a later call;
  // RTLD_LOCAL keeps the library's symbols out of later lookups.
  handle_ = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    if (error) {
      const char* why = dlerror();
      *error = why ? std::string(why) : "cannot load \"" + absolutePath + "\"";
    }
    return false;
  }
  path_ = absolutePath;
  return true;
}

void TDynamicLibrary::Close() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  path_.clear();
}

void* TDynamicLibrary::Symbol(const char* name) const {
  if (!handle_ || !name) return nullptr;
  return dlsym(handle_, name);
}

}  // namespace ortax::platform
