#include "transport/LineCutter.h"

namespace ortax {

void TLineCutter::Take(const char* data, std::size_t size,
                       const std::function<void(const std::string&)>& onLine) {
  carry_.append(data, size);
  std::size_t start = 0;
  for (;;) {
    const std::size_t cr = carry_.find('\r', start);
    if (cr == std::string::npos) break;
    const std::size_t length = cr + 1 - start;
    if (discarding_ || length > maxLine_ + 1) {
      // An overlong line, or the end of one whose start was dropped already.
      dropped_ += length;
      discarding_ = false;
    } else {
      onLine(carry_.substr(start, length));
    }
    start = cr + 1;
  }
  carry_.erase(0, start);
  if (carry_.size() > maxLine_) {
    dropped_ += carry_.size();
    carry_.clear();
    discarding_ = true;
  }
}

}  // namespace ortax
