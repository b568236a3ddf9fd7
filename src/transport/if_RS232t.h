// The serial transport: a terminal device (USB serial adapter, built-in
// port, pseudo-terminal) carrying the controller's CR-terminated lines.
//
// The bytes are cut into lines at CR and handed over: status lines (while
// StatusCapture is set) to LastStatus and StatusReady, every other line to
// Lines and LineReady. A reader thread of its own does it while no command
// reads its reply; a command reading its reply does it itself (see
// TIFACE_SerialLines).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "transport/LineCutter.h"
#include "transport/if_SerialLines.h"

namespace ortax {

class TIFACE_RS232T : public TIFACE_SerialLines {
 public:
  // Longest text that one Write sends.
  static constexpr std::size_t kMaxWriteLength = 126;
  // Longest run of bytes without CR that the reader keeps; a longer one is
  // dropped up to and including its CR.
  static constexpr std::size_t kMaxCarryOver = 4096;

  explicit TIFACE_RS232T(TVantikControl* owner = nullptr, TThList* threadList = nullptr);
  // Ends every read that waits (EAbort), waits until calls running on other
  // threads have left, wakes and joins the reader thread, closes the port.
  ~TIFACE_RS232T() override;

  // Opens the port (a device path; "COMn" means /dev/ttyS(n-1)), starts the
  // reader thread and tells the controller the flow control ("!cts 1\r" or
  // "!cts 0\r"). Raises EInitIFACE, or EWriteIFACE when that first write
  // fails; a failed open leaves neither thread nor port behind.
  void OpenSerial(const std::string& portName, int baud, bool handshake) override;
  int Write(const std::string& text, bool flag) override;

 protected:
  void BeginInput() override;
  void ForgetPartialInput() override;
  void TakeInput(const char* data, std::size_t size) override;
  std::size_t InputBufferSize() const override { return 4096; }
  // "[n bytes without CR dropped]".
  void ReportDropped() override;

 private:
  void HandLine(const std::string& line);

  // The reader thread's; a fresh one for every reader.
  std::optional<TLineCutter> cutter_;
  std::uint64_t droppedReported_ = 0;
};

}  // namespace ortax
