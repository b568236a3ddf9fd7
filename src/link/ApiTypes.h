// The records and result codes of the controller API: what callers, the API
// object and the command thread exchange. Windows and clients include this
// header, never the command thread's.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "link/VKCommTable.h"
#include "models/VantikTypes.h"
#include "transport/IfaceTypes.h"

namespace ortax {

// Sizes of the records; a record whose Size differs is refused.
inline constexpr int32_t kCmdRecordSize = 352;
inline constexpr int32_t kConnectParsSize = 174;

// Result codes of the link.
enum : int32_t {
  kResultOk = 0,
  kErrRecordSize = 4001,
  kErrCommandNumber = 4002,
  kErrException = 4003,
  kErrInterfaceType = 4004,
  kErrConnect = 4005,
  kErrNotConnected = 4006,
  kErrRead = 4007,
  kErrWrite = 4008,
  kErrAborted = 4009,
  kErrNotAvailable = 4010,
};

// Controllers of the current generation (card and Ethernet controllers,
// model codes 8, 9 and 10): axis states, power stages and the error list's
// time base exist only for them.
inline bool IsCurrentGeneration(int32_t controllerType) { return controllerType >= 8 && controllerType <= 10; }

// Log text of a command refused because one of its numbers is NaN or
// infinite (result 4003; nothing is sent).
inline constexpr const char* kNotFiniteText = "a value is not a finite number; nothing was sent";

// Command numbers the thread uses for itself (never sent by the API's
// command operations): the model's axis count, and the connect and
// disconnect lines of the log.
inline constexpr int32_t kCmdSetAxisCount = 1001;
inline constexpr int32_t kCmdConnect = 1002;
inline constexpr int32_t kCmdDisconnect = 1003;

// How the arguments of a command travel in its record (see VKCommTable.h).
enum class TCmdShape : uint8_t {
  NONE,
#define ORTAX_SHAPE_ENUM(s) s,
  ORTAX_VANTIK_SHAPES(ORTAX_SHAPE_ENUM)
#undef ORTAX_SHAPE_ENUM
};

// One API call. Built (zero-filled) by the API object, filled with the
// result by the worker.
struct TCmdRecord {
  int32_t Size = kCmdRecordSize;
  int32_t Cmd = 0;
  TAxisVector Vec{};
  int32_t Value = 0;
  TAxisFlags AxisMask{1, 1, 1, 1};
  int32_t Index = 0;
  bool Flag = false;
  std::string Text;  // at most 255 characters
  int32_t Par1 = 0;
  int32_t Par2 = 0;
  int32_t Par3 = 0;
  int32_t Par4 = 0;
  int32_t Result = 0;
  bool Done = false;
  uint32_t CallerThreadId = 0;

  // --- beyond the fixed fields ---
  // The operation's name and shape, for the log; null: looked up by Cmd.
  const char* Name = nullptr;
  TCmdShape Shape = TCmdShape::NONE;
  // GetConfig: the caller's buffer (Par1 bytes); ReadControlPars: the record
  // that receives the configuration. Not owned.
  void* Buffer = nullptr;
  // Keeps Buffer alive as long as any holder of the record needs it.
  std::shared_ptr<void> Keep;
};

// Connection parameters and results.
struct TConnectPars {
  int32_t Size = kConnectParsSize;
  int32_t InterfaceType = kIfaceSerial;
  std::string ComName;  // at most 32 characters
  int32_t ShowProt = 0;     // 0 or -1
  int32_t ShowCmdList = 0;  // 0 or -1
  int32_t BaudRate = 9600;
  int32_t IOAdress = 0;
  int32_t CardIndex = 0;
  int32_t ControllerType = 0;  // out
  std::string Version;         // out, at most 64 characters
  int32_t AxisCount = 0;       // out
  int32_t Result = 0;          // out
  int32_t NewCommandSet = 0;   // out, 0 or -1
  int32_t DetInfo = 0;         // out
  std::array<int32_t, 6> DetFlags{};  // out, each 0 or -1
  int32_t Demo = 0;
};

// The call line of the log: before the command ran (after = false) outputs
// show "=?" (texts, vectors) or "=" and the record's value; after it ran
// every output shows "=" and its value.
std::string FormatCallLine(const TCmdRecord& rec, bool after);
// Name and shape of the command operation with that number (the first of
// the table; "" and NONE when there is none).
const char* CommandName(int32_t cmd, TCmdShape* shape = nullptr);

// A compact number for a thread, as the log shows it.
uint32_t CurrentThreadNumber();

}  // namespace ortax
