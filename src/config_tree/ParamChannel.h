// How the parameter tree reaches the controller. The application hands the
// root of a tree an implementation over its keyword wrapper; the tree itself
// knows nothing of the wrapper, the API object or the connection.
#pragma once

#include <cstdint>
#include <string>

namespace ortax {

class TTreeEntry;

// Result codes of the tree's controller traffic. 0 and 2 are the tree's
// own; a channel answers its link's codes (for example 4006 "not
// connected") and the tree passes them on unchanged.
enum : int32_t {
  kTreeOk = 0,
  kTreeNoLink = 2,          // no channel at the root of the tree
  kTreeBadReply = 4007,     // the controller's reply is no value of the entry
  kTreeBadValue = 4003,     // the entry's value has no text form to send
};

class TParamChannel {
 public:
  virtual ~TParamChannel() = default;

  // Sends the query `command` ("?" + keyword ...) and waits at most
  // `timeoutMs` for the reply, which comes back trimmed. Answers the result
  // code; `reply` counts only when it is 0.
  virtual int32_t Query(const std::string& command, std::string& reply, int timeoutMs) = 0;
  // Sends one command line ("!" + keyword ... value). Answers the result
  // code; 0 also when the line was only recorded.
  virtual int32_t Send(const std::string& line) = 0;
  // True while commands are only recorded, not sent.
  virtual bool RecordOnly() const { return false; }
  virtual bool IsConnected() const { return true; }
  // Drops whatever the controller sent unasked, so that the next reply read
  // is the answer to the next query.
  virtual void ClearInput() {}
  // Tells the controller how many axes are configured ("!configmaxaxis").
  virtual int32_t ConfigMaxAxes(int count) { return Send("!configmaxaxis " + std::to_string(count)); }
  // An axis's Dimension was written (the main window shows its units anew).
  virtual void DimensionWritten(int axisNumber) {}
  // A node's exchange begins (progress shown to the operator).
  virtual void Entering(const TTreeEntry& node) {}
  // While cancelled, no query or line goes out: each answers 4009.
  virtual bool Cancelled() const { return false; }
  // A trace of the exchanges: from StartTrace on, every command and query
  // goes out and is also noted; StopTrace saves the notes, one a line, to
  // `fileName` (false with the reason).
  virtual void StartTrace() {}
  virtual bool StopTrace(const std::string& fileName, std::string& error) { return true; }
  // Export of a configuration: from StartRecording on, command lines are
  // only recorded, not sent; StopRecording sends again and saves the lines,
  // one per line, to `fileName` (false with the reason when that failed;
  // the file is then left as it was); an empty name discards them.
  // StartRecording answers false when the channel cannot record.
  virtual bool StartRecording() { return false; }
  virtual bool StopRecording(const std::string& fileName, std::string& error) {
    error = "this connection cannot record commands";
    return false;
  }
};

// The outcome of an operation over a subtree: the first failing result code
// and the entry it failed on (null on success or when no single entry
// failed).
struct TEntryResult {
  int32_t Code = kTreeOk;
  const TTreeEntry* Entry = nullptr;

  bool Ok() const { return Code == kTreeOk; }
};

// Time-out of the tree's queries.
inline constexpr int kTreeQueryTimeoutMs = 1000;

}  // namespace ortax
