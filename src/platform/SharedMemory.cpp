/*
 * Wraps POSIX shm_open and mmap for one named object at a time. OpenOrCreate first tries an
 * exclusive create, sizing a new object with ftruncate, and otherwise opens the object that
 * already exists. Both paths map through Map, which refuses an object smaller than the requested
 * size. The descriptor is closed once the mapping is made; Close, also run by the destructor,
 * unmaps.
 */
#include "platform/SharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ortax::platform {

std::string ShmName(const std::string& name) {
  // Adds a leading slash unless one is there: "scope" becomes "/scope", "/scope" stays as it is,
  // and an empty name becomes "/".
  return !name.empty() && name[0] == '/' ? name : "/" + name;
}

TSharedMemory::~TSharedMemory() { Close(); }

bool TSharedMemory::Map(int fd, std::size_t size) {
  struct stat st {};
  // A negative st_size is ruled out before the unsigned cast, so an existing object that is too
  // small yields false rather than a mapping longer than the object.
  if (::fstat(fd, &st) != 0 || st.st_size < 0 || static_cast<std::size_t>(st.st_size) < size) return false;
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return false;
  data_ = p;
  size_ = size;
  return true;
}

TShmOpen TSharedMemory::OpenOrCreate(const std::string& name, std::size_t size) {
  // Releases any earlier mapping first, even when this call then fails.
  Close();
  const std::string n = ShmName(name);
  // O_EXCL makes creation atomic: only one caller gets a descriptor here and reports Created, and
  // every other caller falls through with EEXIST.
  int fd = ::shm_open(n.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0 || !Map(fd, size)) {
      ::close(fd);
      ::shm_unlink(n.c_str());
      return TShmOpen::Failed;
    }
    ::close(fd);
    return TShmOpen::Created;
  }
  // Any cause other than an existing object ends the call.
  if (errno != EEXIST) return TShmOpen::Failed;
  fd = ::shm_open(n.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return TShmOpen::Failed;
  const bool ok = Map(fd, size);
  ::close(fd);
  return ok ? TShmOpen::Existed : TShmOpen::Failed;
}

bool TSharedMemory::OpenExisting(const std::string& name, std::size_t size) {
  Close();
  const int fd = ::shm_open(ShmName(name).c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = Map(fd, size);
  ::close(fd);
  return ok;
}

void TSharedMemory::Close() {
  if (data_ != nullptr) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

bool TSharedMemory::Remove(const std::string& name) { return ::shm_unlink(ShmName(name).c_str()) == 0; }

bool TSharedMemory::Exists(const std::string& name) {
  // Opens read-only only to test whether the name exists; the descriptor is closed at once.
  const int fd = ::shm_open(ShmName(name).c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace ortax::platform
