/*
 * Implements the serial transport on the shared reader. A line cutter splits received bytes at CR,
 * HandLine routes each line to the status capture or the line queue, and ReportDropped turns the
 * cutter's dropped count into a note. OpenSerial opens the port, starts the reader and sends the
 * flow-control command, undoing both if that write fails.
 */
#include "transport/if_RS232t.h"

namespace ortax {

namespace {

const char* const kMsgWriteLength = "Error: write RS232 ! (Text longer than 126 bytes)";

}  // namespace

TIFACE_RS232T::TIFACE_RS232T(TVantikControl* owner, TThList* threadList)
    : TIFACE_SerialLines(owner, threadList, false) {}

TIFACE_RS232T::~TIFACE_RS232T() { Shutdown(); }

void TIFACE_RS232T::OpenSerial(const std::string& portName, int baud, bool handshake) {
  CallGuard call(*this);
  // The serial controller runs with two stop bits.
  OpenDevice(portName, baud, handshake, 1, 2);
  StartReader(portName, "RS232 reader");

  try {
    Write(handshake ? "!cts 1\r" : "!cts 0\r", false);
  } catch (...) {
    // The reader is stopped before the port it reads is closed; the write error is then rethrown.
    StopReader();
    port_.Close();
    throw;
  }
}

void TIFACE_RS232T::BeginInput() { cutter_.emplace(kMaxCarryOver); }

void TIFACE_RS232T::ForgetPartialInput() { cutter_->Clear(); }

void TIFACE_RS232T::TakeInput(const char* data, std::size_t size) {
  // The dropped count is published before the next line is handed over, so
  // the reading side reports the drop ahead of that line.
  TLineCutter& cutter = *cutter_;
  cutter.Take(data, size, [this, &cutter](const std::string& line) {
    droppedBytes_ = cutter.Dropped();
    HandLine(line);
  });
  droppedBytes_ = cutter.Dropped();
}

void TIFACE_RS232T::HandLine(const std::string& line) {
  if (StatusCapture.Get() && IsStatusLine(line)) {
    LastStatus.Set(line);
    StatusReady.Set();
  } else if (!line.empty()) {
    PushLine(line);
  }
}

void TIFACE_RS232T::ReportDropped() {
  const std::uint64_t dropped = droppedBytes_.load();
  if (dropped != droppedReported_) {
    // For example, 4100 dropped with none reported yet gives "[4100 bytes without CR dropped]".
    const std::uint64_t count = dropped - droppedReported_;
    droppedReported_ = dropped;
    DoData(0, "[" + std::to_string(count) + " bytes without CR dropped]");
  }
}

int TIFACE_RS232T::Write(const std::string& text, bool /*flag*/) {
  CallGuard call(*this);
  // Text over 126 bytes is refused before anything is sent; flag is ignored here.
  if (text.size() > kMaxWriteLength) throw EWriteIFACE(kMsgWriteLength);
  SendAll(text);
  DoData(1, text);
  return 0;
}

}  // namespace ortax
