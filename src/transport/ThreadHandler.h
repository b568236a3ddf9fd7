// The registry of the threads that the transports and the command thread
// start. The API object owns one TThList.
//
// Threads are never killed. Whoever starts a thread owns its std::thread and
// joins it; the registry records it (id and a name, for diagnostics) together
// with a routine that asks it to end. The registry's "kill" asks a thread to
// end through that routine and then waits, within a bound, until the owner
// has joined it and removed its entry.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ortax {

struct TThreadEntry {
  int Key = 0;
  std::thread::id Id;
  std::string Name;
  // Asks the thread to end and wakes it. Runs under the registry's lock: it
  // must be quick, must not block and must not call back into the registry.
  std::function<void()> RequestStop;
};

class TThList {
 public:
  TThList() = default;
  ~TThList();
  TThList(const TThList&) = delete;
  TThList& operator=(const TThList&) = delete;

  // Records a started thread; returns the key for Remove and Kill.
  int Add(std::thread::id id, std::string name, std::function<void()> requestStop);
  // The owner calls this after it has joined the thread.
  void Remove(int key);

  // Asks the thread to end and waits up to boundMs until its entry has been
  // removed. Does nothing for the calling thread's own entry (a thread
  // cannot wait for itself). True when the entry is gone.
  bool Kill(int key, int boundMs = 2000);
  // Kill for every entry, all within one bound. Returns the names of the
  // threads still registered afterwards (empty when all ended).
  std::vector<std::string> KillAll(int boundMs = 2000);

  std::size_t Count() const;
  // A copy of the entries (without their stop routines) for diagnostics.
  std::vector<TThreadEntry> Entries() const;

 private:
  mutable std::mutex lock_;
  std::condition_variable removed_;
  std::vector<TThreadEntry> entries_;
  int nextKey_ = 1;
};

// Removes a registry entry when it goes out of scope (or on Release).
// A null list makes it do nothing.
class TThreadRegistration {
 public:
  TThreadRegistration() = default;
  TThreadRegistration(TThList* list, int key) : list_(list), key_(key) {}
  ~TThreadRegistration() { Release(); }
  TThreadRegistration(const TThreadRegistration&) = delete;
  TThreadRegistration& operator=(const TThreadRegistration&) = delete;
  TThreadRegistration(TThreadRegistration&& other) noexcept;
  TThreadRegistration& operator=(TThreadRegistration&& other) noexcept;

  void Release();
  int Key() const { return key_; }

 private:
  TThList* list_ = nullptr;
  int key_ = 0;
};

}  // namespace ortax
