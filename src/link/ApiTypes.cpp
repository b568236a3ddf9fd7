/*
 * Gives a thread a compact 32-bit number by folding the hash of its id.
 */
#include "link/ApiTypes.h"

#include <functional>
#include <thread>

namespace ortax {

uint32_t CurrentThreadNumber() {
  const size_t h = std::hash<std::thread::id>{}(std::this_thread::get_id());
  return static_cast<uint32_t>(h ^ (h >> 32));
}

}  // namespace ortax
