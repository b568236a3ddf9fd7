// A shared library loaded at run time by its absolute path. A library that
// is missing or cannot be loaded simply stays unloaded; the caller decides
// whether that matters.
#pragma once

#include <string>

namespace ortax::platform {

class TDynamicLibrary {
 public:
  TDynamicLibrary() = default;
  ~TDynamicLibrary();
  TDynamicLibrary(const TDynamicLibrary&) = delete;
  TDynamicLibrary& operator=(const TDynamicLibrary&) = delete;

  // Loads the library. Only absolute paths are taken, so that no search
  // path can bring in another file of the same name. True when loaded;
  // otherwise `error` (when given) says why and the object stays unloaded.
  // A library loaded before is closed first.
  bool Load(const std::string& absolutePath, std::string* error = nullptr);
  // Releases the library; every address taken from it is invalid afterwards.
  void Close();

  bool Loaded() const { return handle_ != nullptr; }
  const std::string& Path() const { return path_; }

  // The address of an exported symbol, or nullptr (also when not loaded).
  void* Symbol(const char* name) const;
  // The same, as a function pointer of type F.
  template <class F>
  F Function(const char* name) const {
    return reinterpret_cast<F>(Symbol(name));
  }

 private:
  void* handle_ = nullptr;
  std::string path_;
};

}  // namespace ortax::platform
