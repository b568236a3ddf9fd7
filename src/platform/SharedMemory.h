// Named shared memory (POSIX shm): the only place that calls shm_open.
#pragma once

#include <cstddef>
#include <string>

namespace ortax::platform {

enum class TShmOpen { Created, Existed, Failed };

// One named shared-memory object, mapped while the object lives.
class TSharedMemory {
 public:
  TSharedMemory() = default;
  ~TSharedMemory();
  TSharedMemory(const TSharedMemory&) = delete;
  TSharedMemory& operator=(const TSharedMemory&) = delete;

  // Opens the object `name` ("/" + name when it has no leading "/") or
  // creates it with `size` bytes, zero-filled, readable and writable by the
  // user only. Created: this call made it; Existed: it was there already
  // (then it is mapped only when it holds at least `size` bytes, otherwise
  // Failed). The mapping covers `size` bytes.
  TShmOpen OpenOrCreate(const std::string& name, std::size_t size);
  // Opens an existing object without creating it; false when there is none
  // or it is smaller than `size`.
  bool OpenExisting(const std::string& name, std::size_t size);
  // Unmaps and closes; the object stays in the system.
  void Close();
  // Removes the name from the system (mappings stay valid).
  static bool Remove(const std::string& name);
  static bool Exists(const std::string& name);

  void* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  bool IsOpen() const { return data_ != nullptr; }

 private:
  bool Map(int fd, std::size_t size);
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

// The name as shm_open takes it (leading "/").
std::string ShmName(const std::string& name);

}  // namespace ortax::platform
