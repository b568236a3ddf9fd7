// The application's keyword layer over the API object: sends keyword
// commands and reads their replies as text, integers, floats or vectors,
// records commands (optionally without sending them, to export a whole
// configuration as a command file), shows the controller's "nosetlimit"
// switch as an inverted "setlimit" switch, and waits for the controller's
// confirmation after a command containing "!valid".
//
// One instance serves the whole program. It has no lock: its callers are
// the user-interface thread and the automation threads, and the API object
// serialises the exchanges.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "models/ReplyParser.h"  // EConvertError: a reply that should be a number and is not

namespace ortax {

class TVantikGer;

// State of one axis of a current-generation controller ("?sysstat").
enum TAchseSystemStatus : uint8_t {
  ASS_PowerOn = 0,
  ASS_NotKonfd = 1,
  ASS_Konfd = 2,
  ASS_Ready4Komm = 3,
  ASS_AutoKom = 4,
  ASS_PowerReady = 5,
  ASS_Lageregler = 6,
  ASS_Drehzregler = 7,
  ASS_JoyStick = 8,
  ASS_Calib = 9,
  ASS_ErrAllOff = 10,
  ASS_ErrRampOff = 11,
  ASS_ErrRampOn = 12,
  ASS_SystemError = 13,
  ASS_WasAuchImmer = 14,
  ASS_Changing = 15,
  ASS_Undef = 16,
};

class TVkHandler {
 public:
  TVkHandler() = default;
  virtual ~TVkHandler() = default;
  TVkHandler(const TVkHandler&) = delete;
  TVkHandler& operator=(const TVkHandler&) = delete;

  // While present, every command and query text is appended to it.
  std::unique_ptr<std::vector<std::string>> Recording;
  // While true, commands (not queries) are only recorded, not sent.
  bool RecordOnly = false;

  // Bounds of the waits (milliseconds).
  int32_t ValidWaitMs = 12000;     // confirmation after "!valid"
  int32_t ValidPollMs = 50;
  int32_t SettleWaitMs = 30000;    // WaitAxesSettled
  int32_t SettlePollMs = 100;
  // While it answers true, the confirmation wait after "!valid" ends at
  // once with 4009 (aborted), as it does when a poll was aborted.
  std::function<bool()> Aborted;

  // The API object (the main window's); null before it exists. The default
  // returns what SetControl stored.
  virtual TVantikGer* GetControl();
  void SetControl(TVantikGer* control) { control_ = control; }

  // --- low-level exchange ---------------------------------------------------
  // command + CR LF through SendString with a reply; the reply trimmed (and
  // a final CR removed). A failed exchange gives an empty reply; `result`
  // (when given) receives the code (4006 without an API object). A command
  // with a line break inside is refused (4008) and not sent.
  std::string RawQuery(const std::string& command, int32_t timeoutMs, int32_t* result = nullptr);
  // command + CR LF through SendString without a reply (1000 ms); returns
  // its code. After a command containing "!valid", waits for the
  // controller's confirmation; no confirmation within ValidWaitMs gives
  // 4007 (a failed query is never taken for a confirmation).
  int32_t RawSend(const std::string& command);

  // --- wrapper operations ---------------------------------------------------
  // "?" is put in front of a command longer than 2 characters that does not
  // start with "?"; the command is recorded as sent. Returns the result
  // code (4006 without an API object, reply then empty).
  int32_t Query(std::string& reply, const std::string& command, int32_t timeoutMs = 1000);
  // Records the command (after the "setlimit" conversion, without a final
  // CR); sends it unless RecordOnly. Returns the code of the send (0 when
  // only recorded; 4006 when there is no API object to send it).
  int32_t Send(const std::string& command);
  // "?" + keyword. Empty reply: 0; not a decimal integer: EConvertError;
  // without an API object: -1.
  int32_t QueryInt(const std::string& keyword);
  // Either decimal separator. Not a number (also an empty reply):
  // EConvertError; without an API object: 0.
  double QueryFloat(const std::string& keyword);
  // First character of the reply; 0 for an empty reply or without an API
  // object.
  char QueryChar(const std::string& keyword);
  // Words 0..3, each a decimal integer or 0. False (all four 0) when the
  // query failed or there is no API object.
  bool QueryIntVector(std::array<int32_t, 4>& values, const std::string& keyword);
  // "?" + keyword + CR straight through SendString. Elements 0..highIndex
  // (never past the end of `values`) from the reply's blank-separated
  // items; an item with "-.-", a missing item or one that is not a number
  // leaves its element unchanged. Returns the result code.
  int32_t QueryFloats(const std::string& keyword, std::span<double> values, int32_t highIndex);

  void StartRecording();
  // Saves the recording, one text per line, and frees it. False (with
  // `error`) when there is none or the file could not be written; the
  // recording is freed in every case.
  bool StopRecording(const std::string& fileName, std::string* error = nullptr);

  // "?configmaxaxis" when connected (and not RecordOnly), else 4.
  int32_t GetConfigMaxAxis();
  bool NeedAutoKomm();
  // Clears flags 0..highIndex (bounded by the array), then flag i := word i
  // of "?axis" is "1" for the axes of the API object. False without an API
  // object.
  bool GetAxisMask(std::span<uint8_t> flags, int32_t highIndex);
  bool AnyLimitNotA();
  bool AnyLimitNotD();
  // Only for a connected current-generation controller: bytes
  // 0..highIndex (bounded by the array and by 4) := the "?sysstat" values
  // (outside 0..16: ASS_Undef). True when read; otherwise the bytes are left
  // as they were.
  bool ReadSysStat(std::span<uint8_t> states, int32_t highIndex);
  bool AnyAxisReady4Komm();
  bool AnyAxisPowerReady();
  // Waits (at most SettleWaitMs) until no axis reports ASS_Changing, then
  // reads the power-stage states ("?pa"). True when the axes settled in
  // time; false when the wait ran out (the states are read all the same).
  bool WaitAxesSettled(std::array<int32_t, 4>& powerStates);
  // True when a command was sent (and its send succeeded).
  bool SetPowerAmplifier(bool on, char axisLetter, bool hardOff);
  virtual bool SetPowerAmplifierAll(bool on, bool hardOff);
  // Local date-time now minus the "?rtime" reply as a time of day, in days
  // (date-time values count days since 1899-12-30). 0 for an empty or
  // unreadable reply. Hours above 23 are accepted.
  double GetControllerTimeOffset();
  bool IsCurrentGeneration();
  // n = 0, 1 or 2: "!trig n" and the code of the send; other n: -1.
  int32_t SetTrigger(int32_t n);
  int32_t GetTrigger();

  // --- helpers --------------------------------------------------------------
  // Axis index 0..3 -> "x", "y", "z", "a"; otherwise "?".
  static std::string AxisLetter(int32_t index);
  // The "setlimit" conversion for a text whose "setlimit" begins at the
  // second character; other texts are returned unchanged.
  static std::string ConvertSetLimit(std::string_view text);
  // Words after turning TABs into blanks (runs of blanks separate once).
  static std::vector<std::string> Words(std::string_view text);
  // "hh:nn:ss.zzz" (milliseconds optional, hours not limited to 23) ->
  // days. False when the text is not such a time.
  static bool ParseTimeOfDay(std::string_view text, double& days);
  // Local date-time now in days since 1899-12-30.
  static double NowAsDays();

 private:
  void Record(const std::string& text);
  std::string RecordedForm(const std::string& command) const;
  bool AxisMask5(std::array<uint8_t, 5>& flags);
  bool AnyLimitNot(char letter, bool second);
  bool AnyAxisIn(uint8_t state);
  int32_t AxisCount();
  void WaitForConfirmation(TVantikGer& api, const std::string& command, int32_t& result);

  TVantikGer* control_ = nullptr;
};

}  // namespace ortax
