// The controller API: an abstract class without fields whose virtual
// operations are the whole API. TVantikControl implements it; the
// configuration code, the application wrapper and the tests work against
// this class.
//
// Every operation returns a result code (0 = success, 1..32 controller
// error numbers, 4001.. link and model codes, see ApiTypes.h) and never
// throws. The command operations come from the table in VKCommTable.h
// (name, command number and argument shape).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "models/ControlPars.h"
#include "link/VKCommTable.h"
#include "link/ApiTypes.h"
#include "link/ProcessMessages.h"
#include "transport/if_Ger.h"
#include "models/VantikTypes.h"

namespace ortax {

// Called with every non-zero result code (in the calling thread of the
// failed operation), while enabled.
using TErrorCallback = std::function<void(int32_t result)>;

// The notification that the design sends as window message 5147: the last
// error text, or another text for the operator (the demonstration notice).
inline constexpr int32_t kNotifyMessage = 5147;
using TNotifyProc = std::function<void(int32_t message, const std::string& text)>;

// Oscilloscope data of the connected controller: code 3 with one
// oscilloscope message (header) line, code 1 with one block of sample rows
// (values separated by TAB, rows by CR LF). Called on the thread that
// received the data: the Ethernet transport's oscilloscope listener, or the
// card's reader, or (card) any thread whose command is reading its reply at
// that moment, the main thread included. So the receiver must only hand the
// texts on (queue them, post a message) and never wait for another thread.
using TOsziProc = std::function<void(int32_t code, const std::string& text)>;

// A window of this program as another program addresses it: the process
// id and the name of a local datagram socket in the abstract namespace that
// the window holds while it exists (what a window handle is elsewhere).
struct TWindowHandle {
  long ProcessId = 0;
  std::string SocketName;
  bool IsNull() const { return ProcessId == 0 && SocketName.empty(); }
};

class TVantikGer {
 public:
  virtual ~TVantikGer() = default;

  // ---- command operations (one command record each) ----
#define ORTAX_DECLARE_PURE(shape, name, number) virtual int32_t name(ORTAX_PARAMS_##shape) = 0;
  ORTAX_VANTIK_COMMANDS(ORTAX_DECLARE_PURE)
#undef ORTAX_DECLARE_PURE

  // ---- operations without a command record ----
  // Unit of axis 1..4 in square brackets ("[mm]"); empty for other axes.
  virtual std::string GetDimensionUnit(int32_t axis) = 0;
  virtual int32_t GetAxisCount() = 0;
  virtual void SetAxisCount(int32_t n) = 0;
  virtual bool IsConnected() = 0;
  virtual void GetConnectPars(TConnectPars& pars) = 0;
  // Ignored unless pars.Size is 174.
  virtual void SetConnectPars(const TConnectPars& pars) = 0;
  virtual void GetControlPars(TControlPars& pars) = 0;
  // Ignored unless the size fields are right (1218, 217 per axis).
  virtual void SetControlPars(const TControlPars& pars) = 0;
  virtual void GetCalibPars(TCalibPars& pars) = 0;
  // Ignored unless pars.Size is 116.
  virtual void SetCalibPars(const TCalibPars& pars) = 0;
  virtual TIfaceMessageProc GetMessageProc() = 0;
  virtual void SetMessageProc(TIfaceMessageProc proc) = 0;
  virtual void* GetMessageData() = 0;
  virtual void SetMessageData(void* data) = 0;
  // Stores both and, while connected, hands them to the transport.
  virtual void SetMessageCallbackEx(TIfaceMessageProc proc, void* userData) = 0;
  // The process-wide message callback of the transports.
  virtual void SetMessageCallback(TIfaceMessageProc proc) = 0;
  virtual int32_t SetProtPath(const std::string& folder) = 0;

  virtual int32_t ConnectSimple() = 0;
  // pars.Size not 174: pars.Result := 4001 and nothing else happens.
  virtual int32_t Connect(TConnectPars& pars) = 0;
  virtual int32_t Disconnect() = 0;
  virtual int32_t DisconnectEx() = 0;

  virtual int32_t SaveSettings(const std::string& fileName) = 0;
  virtual int32_t SaveSettings(const std::u16string& fileName) = 0;
  virtual int32_t LoadSettings(const std::string& fileName) = 0;
  virtual int32_t SetAbortFlag() = 0;
  virtual int32_t SendInitCommands() = 0;
  virtual int32_t ApplyControlPars(int32_t mode) = 0;
  virtual int32_t SetShowProt(bool on) = 0;
  virtual int32_t SetShowCmdList(bool on) = 0;
  virtual int32_t EnableErrorCallback(bool on) = 0;
  virtual void SetErrorCallback(TErrorCallback callback) = 0;
  // The design's notify window: receives the last error text (message 5147).
  virtual void SetNotifyCallback(TNotifyProc proc) = 0;
  // Empty function: the built-in pump; see also SetProcessMessagesNothing.
  virtual void SetProcessMessagesProc(TProcessMessagesProc proc) = 0;
  virtual void SetProcessMessagesNothing() = 0;
  virtual int32_t EnableLogFile(bool on) = 0;
  virtual int32_t EnableLogFileEx(bool on, const std::string& fileName) = 0;
  virtual int32_t SetLanguage(const std::string& language) = 0;
  // The program's version as "%d.%d.%d.%d".
  virtual int32_t GetDLLVersionStr(std::string& version) = 0;
  // One error-channel record -> display text.
  virtual int32_t FormatErrorChannel(const std::string& record, std::string& text) = 0;
  // The protocol window's handle; it loads its settings first. 0, or 4003
  // (empty handle) when there is no protocol window.
  virtual int32_t GetProtWindowHandle(TWindowHandle& handle) {
    handle = {};
    return kErrException;
  }
  // The receiver of oscilloscope data (see TOsziProc); empty: none. An API
  // without oscilloscope data ignores it. A receiver being replaced may
  // still get the data in hand.
  virtual void SetOsziCallback(TOsziProc /*proc*/) {}
};

}  // namespace ortax
