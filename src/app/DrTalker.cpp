/*
 * Finds a companion process registered in a per-user shared table and exchanges datagrams with it
 * over local sockets. Check drives the cycle: it first drains queued answers into status_ with
 * PumpMessages, then, if the remembered partner_ is no longer live, rescans the table through
 * FindCompanion, and finally posts a new status question. FindCompanion copies the table, takes
 * the first record whose process and socket are both alive, and announces itself to it. The
 * constructor must bind the own socket before Check runs, because Post sends nothing without it
 * and the companion replies to the sender's address.
 */
#include "app/DrTalker.h"

#include <cstring>
#include <vector>

#include "platform/SharedMemory.h"

namespace ortax {

std::string TDrTalker::DefaultTableName() {
  // Example: user id 1000 gives "BD32Map-1000".
  return "BD32Map-" + std::to_string(platform::CurrentUserId());
}

std::string TDrTalker::PartnerSocketName(const std::string& tableName, long pid) {
  // Example: table "BD32Map-1000" and process 4321 give "BD32Map-1000.4321".
  return tableName + "." + std::to_string(pid);
}

void TDrTalker::WriteRecord(void* table, std::size_t index, long pid, const std::string& name) {
  if (table == nullptr || index >= kRecordCount) return;
  // Record i starts at i * 1017 bytes, so record 2 starts at byte 2034.
  auto* rec = static_cast<unsigned char*>(table) + index * kRecordSize;
  // Zeroing the whole record first clears the unused bytes and any longer name left there before.
  std::memset(rec, 0, kRecordSize);
  const auto id = static_cast<std::int64_t>(pid);
  std::memcpy(rec, &id, sizeof id);
  // At most kNameSize - 1 = 1000 bytes are copied, so the record's last byte stays zero from the
  // memset and the name always ends in a zero byte.
  std::memcpy(rec + kNameOffset, name.data(), std::min(name.size(), kNameSize - 1));
}

void TDrTalker::ReadRecord(const void* table, std::size_t index, long& pid, std::string& name) {
  // The outputs are reset first, so a null table or an index of 10 or more reads as a free record
  // (pid 0, empty name).
  pid = 0;
  name.clear();
  if (table == nullptr || index >= kRecordCount) return;
  const auto* rec = static_cast<const unsigned char*>(table) + index * kRecordSize;
  std::int64_t id = 0;
  // Copying into a local avoids an unaligned 64-bit read, since records start at multiples of
  // 1017.
  std::memcpy(&id, rec, sizeof id);
  pid = static_cast<long>(id);
  // The name ends at its zero byte, or with the record when it has none.
  const auto* text = reinterpret_cast<const char*>(rec + kNameOffset);
  const void* zero = std::memchr(text, 0, kNameSize);
  const std::size_t len = zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - text) : kNameSize;
  name.assign(text, len);
}

TDrTalker::TDrTalker(std::string tableName, bool checkNow) : table_(std::move(tableName)) {
  socket_.BindAuto();
  if (checkNow) Check();
}

// A positive pid alone is not enough: the process must exist and its socket name must be bound.
bool TDrTalker::PartnerLive() const {
  return partner_ > 0 && platform::ProcessExists(partner_) &&
         platform::LocalSocketBound(PartnerSocketName(table_, partner_));
}

void TDrTalker::FindCompanion() {
  // Cleared first so that every early return leaves no partner.
  partner_ = 0;
  std::vector<unsigned char> copy(kTableSize);
  {
    // The mapping lives only in this block; the scan below works on the copy after the mapping is
    // closed.
    platform::TSharedMemory map;
    const platform::TShmOpen opened = map.OpenOrCreate(table_, kTableSize);
    if (opened == platform::TShmOpen::Created) {
      // Nobody had made the table: nobody is registered, and it must not
      // outlive this check.
      map.Close();
      platform::TSharedMemory::Remove(table_);
      return;
    }
    // Any other open result (a failure) leaves no partner.
    if (opened != platform::TShmOpen::Existed) return;
    std::memcpy(copy.data(), map.Data(), kTableSize);
  }
  for (std::size_t i = 0; i < kRecordCount; ++i) {
    long pid = 0;
    std::string name;
    ReadRecord(copy.data(), i, pid, name);
    // Free records (id 0 or less) and records without a name are skipped.
    if (pid <= 0 || name.empty()) continue;
    // Set before PartnerLive because that check reads partner_; it is cleared again when the
    // record is not live.
    partner_ = pid;
    if (PartnerLive()) break;
    partner_ = 0;
  }
  if (partner_ != 0) Post(kMsgAnnounce, 0);
}

void TDrTalker::Post(int msg, std::int64_t lParam) {
  // Without a bound socket or a known partner, the message is dropped without notice.
  if (!socket_.IsOpen() || partner_ <= 0) return;
  TDrTalkerMessage m;
  m.Msg = msg;
  // WParam carries this process's id so the companion knows the sender.
  m.WParam = platform::CurrentProcessId();
  m.LParam = lParam;
  socket_.SendTo(PartnerSocketName(table_, partner_), &m, sizeof m);
}

int TDrTalker::PumpMessages(int timeoutMs) {
  int taken = 0;
  for (bool first = true;; first = false) {
    TDrTalkerMessage m;
    // Only the first receive waits; later ones use 0 and only drain what is already queued.
    const long n = socket_.Receive(&m, sizeof m, first ? timeoutMs : 0);
    if (n <= 0) break;
    // Anything that is not a whole status answer is ignored.
    if (n == static_cast<long>(sizeof m) && m.Msg == kMsgStatus) {
      // When several answers are queued, the last one taken wins.
      status_ = static_cast<std::int32_t>(m.LParam);
      ++taken;
    }
  }
  return taken;
}

bool TDrTalker::Check() {
  // Draining first lets status_ reflect answers to questions posted by earlier Checks.
  PumpMessages(0);
  if (!PartnerLive()) {
    FindCompanion();
    if (partner_ == 0) return false;
  }
  Post(kMsgStatus, kMsgStatus);
  // The answer to this question arrives later, so the result uses the last answer already taken;
  // with no answer yet, status_ is 0 and the result is true.
  return status_ != 2 && status_ != 5;
}

}  // namespace ortax
