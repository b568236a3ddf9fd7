// The check for a companion program of the maker that may drive the
// controllers as well. A running companion registers in the shared table
// "BD32Map" and answers status questions.
//
// On this system:
// - the table is the POSIX shared-memory object "/BD32Map-<user id>" (a
//   per-user name, as a named mapping is per session elsewhere), 10170
//   bytes: ten records of 1017 bytes, then a 16-bit value;
// - a record holds the registered program's process id (8 bytes, native
//   order, 0 when free), 8 bytes not used, and its name as zero-terminated
//   8-bit text (up to 1001 bytes);
// - the registered program's "window" is a local datagram socket in the
//   abstract namespace named "<table name>.<process id>"
//   (PartnerSocketName); a record counts as live only while that process
//   exists and the socket is bound, so a table entry left by a dead program
//   is not taken for a running one, not even when its id has been reused;
// - messages are datagrams of three 64-bit values (TDrTalkerMessage):
//   message number, wParam, lParam. This talker's own "window" is a socket
//   with a name the system chooses; the companion answers to the sender.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/LocalSocket.h"

namespace ortax {

struct TDrTalkerMessage {
  std::int64_t Msg = 0;
  std::int64_t WParam = 0;
  std::int64_t LParam = 0;
};
static_assert(sizeof(TDrTalkerMessage) == 24);

class TDrTalker {
 public:
  // Announce this program after finding the companion.
  static constexpr int kMsgAnnounce = 1141;
  // Status question (to the companion, lParam 1140) and answer (from it,
  // lParam = status).
  static constexpr int kMsgStatus = 1140;
  static constexpr std::size_t kTableSize = 10170;
  static constexpr std::size_t kRecordSize = 1017;
  static constexpr std::size_t kRecordCount = 10;
  static constexpr std::size_t kNameOffset = 16;
  static constexpr std::size_t kNameSize = kRecordSize - kNameOffset;  // 1001

  // "BD32Map-<user id>".
  static std::string DefaultTableName();
  static std::string PartnerSocketName(const std::string& tableName, long pid);

  // Writes record `index` of a table (the companion's side; tests). The
  // name is cut to 1000 bytes and zero-terminated.
  static void WriteRecord(void* table, std::size_t index, long pid, const std::string& name);
  // Reads record `index` of a table copy: the process id and the name (up
  // to its zero byte, at most 1001 bytes).
  static void ReadRecord(const void* table, std::size_t index, long& pid, std::string& name);

  // Binds the own socket and, with checkNow, runs Check once.
  explicit TDrTalker(std::string tableName = DefaultTableName(), bool checkNow = true);
  TDrTalker(const TDrTalker&) = delete;
  TDrTalker& operator=(const TDrTalker&) = delete;

  // True when a companion is registered and live and has not answered with
  // status 2 or 5. Asks it for its status again (the answer is taken by a
  // later Check or PumpMessages).
  bool Check();
  // Takes the companion's answers that have come (waiting up to timeoutMs
  // for the first one; 0: none). Returns the number of answers taken.
  int PumpMessages(int timeoutMs = 0);

  // The companion's process id; 0 while none is known.
  long PartnerWindow() const { return partner_; }
  // The companion's last answer; 0 at first.
  std::int32_t Status() const { return status_; }
  // This talker's socket name ("window"); empty when it could not be made.
  const std::string& WindowName() const { return socket_.Name(); }
  const std::string& TableName() const { return table_; }

 private:
  bool PartnerLive() const;
  void FindCompanion();
  void Post(int msg, std::int64_t lParam);

  std::string table_;
  platform::TLocalDatagramSocket socket_;
  long partner_ = 0;
  std::int32_t status_ = 0;
};

}  // namespace ortax
