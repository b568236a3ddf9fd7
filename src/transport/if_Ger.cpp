/*
 * Implements the base transport's do-nothing defaults and its shared helpers: the process-wide
 * message callback, the status-line test and read time-out clamping. SendLine and Query are built
 * on the virtual Write and ReadLine, so a transport that overrides just those two gets working
 * sends and queries. DoMessage prefers the object's own callback and falls back to the
 * process-wide one.
 */
#include "transport/if_Ger.h"

namespace ortax {

namespace {
// Atomic, so a setter and DoMessage may run on different threads without a lock.
std::atomic<TIfaceMessageProc> gMessageProc{nullptr};
}  // namespace

void SetGlobalIfaceMessageProc(TIfaceMessageProc proc) { gMessageProc.store(proc); }
TIfaceMessageProc GlobalIfaceMessageProc() { return gMessageProc.load(); }

bool IsStatusLine(std::string_view line) {
  // Needs at least one character after the four axis characters: "ACDS\r" (5 characters) passes,
  // "ACDS" (4) fails.
  if (line.size() <= 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    switch (line[i]) {
      case '-': case '@': case 'A': case 'C': case 'D':
      case 'F': case 'J': case 'S': case 'T':
        break;
      default:
        return false;
    }
  }
  return true;
}

TIFACE_GER::TIFACE_GER(TVantikControl* owner, TThList* threadList)
    : Owner(owner), ThreadList(threadList) {}

TIFACE_GER::~TIFACE_GER() = default;

void TIFACE_GER::OpenNet(const std::string&, int) {}
void TIFACE_GER::OpenSerial(const std::string&, int, bool) {}
void TIFACE_GER::Purge() {}
void TIFACE_GER::AbortRead(bool) { Aborted = true; }
int TIFACE_GER::InQueueCount() { return 0; }
int TIFACE_GER::OutQueueCount() { return 0; }
bool TIFACE_GER::IsReady() { return true; }

int TIFACE_GER::ReadLine(std::string& line) {
  line.clear();
  return 0;
}

int TIFACE_GER::Write(const std::string&, bool) { return 0; }

uint8_t TIFACE_GER::SendLine(const std::string& text) {
  // Any non-zero Write result, -1 included, becomes 2.
  return Write(text, false) == 0 ? 0 : 2;
}

uint8_t TIFACE_GER::Query(const std::string& cmd, std::string& reply) {
  reply.clear();
  const uint8_t sent = SendLine(cmd);
  if (sent != 0) return sent;
  return ReadLine(reply) == 0 ? 0 : 1;
}

void TIFACE_GER::ReadStatus(std::string& line) { ReadLine(line); }
void TIFACE_GER::ArmStatusCapture() {}
void TIFACE_GER::ClearInput() {}
void TIFACE_GER::Flush(int) { ClearInput(); }
void TIFACE_GER::SetExtValue(int) {}
int TIFACE_GER::SpecialCommand(TSpecialRequest&) { return 0; }

void TIFACE_GER::SetMessageCallback(void* userData, TIfaceMessageProc proc) {
  std::lock_guard<std::mutex> guard(messageLock_);
  messageData_ = userData;
  messageProc_ = proc;
}

int TIFACE_GER::DoMessage(const std::string& text, int code) {
  void* data = nullptr;
  TIfaceMessageProc proc = nullptr;
  {
    std::lock_guard<std::mutex> guard(messageLock_);
    data = messageData_;
    proc = messageProc_;
  }
  // The object's user data belongs to its own callback, so the process-wide one gets null.
  if (proc == nullptr) {
    proc = gMessageProc.load();
    data = nullptr;
  }
  if (proc == nullptr) return 0;
  // Called after the lock is released, so the callback may call SetMessageCallback without
  // deadlocking.
  return proc(data, text.c_str(), static_cast<int>(text.size()), code);
}

void TIFACE_GER::DoData(int direction, const std::string& text) {
  if (OnData) OnData(this, direction, text);
}

int TIFACE_GER::EffectiveReadTimeout() const {
  const int t = ReadTimeout.load();
  // For example -5 gives 0.
  return t < 0 ? 0 : t;
}

}  // namespace ortax
