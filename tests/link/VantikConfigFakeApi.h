// A recording stand-in for the API object: every command operation is
// written into Calls as "Name(inputs)" (vectors as "a b c d", booleans as
// 0/1, texts in quotes; outputs are not shown) and answers with the result
// set for its name in Results (0 when none). Queries used by the
// configuration code and the application wrapper can be scripted.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "link/VantikGer.h"
#include "settings/Numbers.h"

namespace ortax::test {

// Vectors are joined by single spaces with no leading or trailing space. Doubles go through
// FormatGeneral, integers and flags through std::to_string.
inline std::string FakeTxt(const TAxisVector& v) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) s += (i ? " " : "") + FormatGeneral(v[i]);
  return s;
}
inline std::string FakeTxt(const TAxisIntVector& v) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) s += (i ? " " : "") + std::to_string(v[i]);
  return s;
}
inline std::string FakeTxt(const TAxisFlags& v) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) s += (i ? " " : "") + std::to_string(v[i]);
  return s;
}
// Booleans record as "1" or "0" and integers as plain decimal.
inline std::string FakeTxt(bool b) { return b ? "1" : "0"; }
inline std::string FakeTxt(int32_t n) { return std::to_string(n); }
inline std::string FakeTxt(double d) { return FormatGeneral(d); }
// Texts are put in double quotes as they stand, with no escaping, so a quote inside the text shows
// up unchanged in the record.
inline std::string FakeTxt(const std::string& s) { return "\"" + s + "\""; }

// Input arguments of each shape, as texts.
#define ORTAX_FAKE_IN_VSET FakeTxt(v)
#define ORTAX_FAKE_IN_VGET
#define ORTAX_FAKE_IN_VGET0
// Each ORTAX_FAKE_IN_<shape> lists the FakeTxt calls for the input parameter names that the
// matching ORTAX_PARAMS_<shape> declares. The names here must match those parameters or the
// generated overrides will not compile. Empty shapes record no arguments, and calls of that shape
// appear as "Name()".
#define ORTAX_FAKE_IN_SASET FakeTxt(axis), FakeTxt(value)
#define ORTAX_FAKE_IN_MOVE FakeTxt(v), FakeTxt(wait)
#define ORTAX_FAKE_IN_MOVEM FakeTxt(v), FakeTxt(wait), FakeTxt(axes)
#define ORTAX_FAKE_IN_SAMOVE FakeTxt(axis), FakeTxt(value), FakeTxt(wait)
#define ORTAX_FAKE_IN_ISET FakeTxt(n)
#define ORTAX_FAKE_IN_IGET
#define ORTAX_FAKE_IN_IGET0
#define ORTAX_FAKE_IN_PASET FakeTxt(v)
#define ORTAX_FAKE_IN_PAGET
#define ORTAX_FAKE_IN_BSET FakeTxt(on)
#define ORTAX_FAKE_IN_BGET
#define ORTAX_FAKE_IN_TGET
#define ORTAX_FAKE_IN_TGET0
#define ORTAX_FAKE_IN_ACT
#define ORTAX_FAKE_IN_DSET FakeTxt(v)
#define ORTAX_FAKE_IN_DGET
#define ORTAX_FAKE_IN_CALIB
#define ORTAX_FAKE_IN_JOYON FakeTxt(first), FakeTxt(second)
#define ORTAX_FAKE_IN_IDXFLAG FakeTxt(index), FakeTxt(on)
#define ORTAX_FAKE_IN_IDXPAR FakeTxt(index), FakeTxt(value)
#define ORTAX_FAKE_IN_AIN FakeTxt(channel)
#define ORTAX_FAKE_IN_IDXPARGET
#define ORTAX_FAKE_IN_LIMSET FakeTxt(axis), FakeTxt(min), FakeTxt(max)
#define ORTAX_FAKE_IN_LIMGET FakeTxt(axis)
#define ORTAX_FAKE_IN_LCSET FakeTxt(axis), FakeTxt(on)
#define ORTAX_FAKE_IN_LCGET FakeTxt(axis)
#define ORTAX_FAKE_IN_AIN2
// For this shape the reply text is an output and is not recorded.
#define ORTAX_FAKE_IN_SENDSTR FakeTxt(command), FakeTxt(readReply), FakeTxt(timeoutMs)
#define ORTAX_FAKE_IN_DIGDIST FakeTxt(index), FakeTxt(on), FakeTxt(distance), FakeTxt(axis)
#define ORTAX_FAKE_IN_POSSA FakeTxt(axis)
#define ORTAX_FAKE_IN_POSEX FakeTxt(encoder)
#define ORTAX_FAKE_IN_FACMODE FakeTxt(mode), FakeTxt(factors)
#define ORTAX_FAKE_IN_CORRON FakeTxt(fileName)
#define ORTAX_FAKE_IN_CORROFF
#define ORTAX_FAKE_IN_TRGSET FakeTxt(axis), FakeTxt(mode), FakeTxt(signal), FakeTxt(distance)
#define ORTAX_FAKE_IN_TRGGET
#define ORTAX_FAKE_IN_TVRPULSE FakeTxt(axis), FakeTxt(positive)
#define ORTAX_FAKE_IN_SNPSET FakeTxt(first), FakeTxt(second)
#define ORTAX_FAKE_IN_SNPGET
#define ORTAX_FAKE_IN_SNPARR FakeTxt(index)
#define ORTAX_FAKE_IN_CONFIG FakeTxt(size)
#define ORTAX_FAKE_IN_EEGET FakeTxt(address)
#define ORTAX_FAKE_IN_EESET FakeTxt(address), FakeTxt(value)
#define ORTAX_FAKE_IN_VLVSET FakeTxt(level), FakeTxt(v1), FakeTxt(v2)
#define ORTAX_FAKE_IN_VLVGET FakeTxt(level)
#define ORTAX_FAKE_IN_IDXDSET FakeTxt(index), FakeTxt(v)
#define ORTAX_FAKE_IN_IDXDGET FakeTxt(index)
#define ORTAX_FAKE_IN_OSZCHSET FakeTxt(channel), FakeTxt(signal), FakeTxt(axis)
#define ORTAX_FAKE_IN_OSZCHGET FakeTxt(channel)
#define ORTAX_FAKE_IN_MOVEEX FakeTxt(target), FakeTxt(wait), FakeTxt(relative), FakeTxt(count)
#define ORTAX_FAKE_IN_WAITSTOP FakeTxt(mask), FakeTxt(timeoutMs)
#define ORTAX_FAKE_IN_READCP
#define ORTAX_FAKE_IN_TIMEOUTS FakeTxt(answerMs), FakeTxt(moveMs), FakeTxt(calibMs)
#define ORTAX_FAKE_IN_BOUT
#define ORTAX_FAKE_IN_JOYOFF
#define ORTAX_FAKE_IN_STOPAX
#define ORTAX_FAKE_IN_RETRY FakeTxt(on)
#define ORTAX_FAKE_IN_FLUSH FakeTxt(mode)

// Every command operation recorded; the non-command operations do the
// least that the callers need.
class TFakeApiBase : public TVantikGer {
 public:
  // One entry per recorded call, in call order, formatted as "Name(arg, arg)".
  std::vector<std::string> Calls;
  // Keyed by the bare operation name, so every call of one operation gets the same result. A
  // missing name gives 0.
  std::map<std::string, int32_t> Results;
  TConnectPars ConnectPars;
  // Returned by GetAxisCount and changed by SetAxisCount.
  int32_t AxisCount = 4;
  // Returned by IsConnected. Connect and Disconnect do not change it.
  bool Connected = true;

  // Calls whose name starts with `prefix`.
  std::vector<std::string> CallsOf(const std::string& prefix) const {
    // Prefix match from the start of each record. "Move" also matches any other name that begins
    // with "Move", while "Move(" matches only that operation.
    std::vector<std::string> out;
    for (const auto& c : Calls) {
      if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    }
    return out;
  }

// Expands once for each entry of ORTAX_VANTIK_COMMANDS into an override that takes the shape's
// parameters and records them under the stringised name. The number argument is not used. Output
// parameters are left untouched.
#define ORTAX_FAKE_DEFINE(shape, name, number) \
  int32_t name(ORTAX_PARAMS_##shape) override { return Call(#name, {ORTAX_FAKE_IN_##shape}); }
  ORTAX_VANTIK_COMMANDS(ORTAX_FAKE_DEFINE)
#undef ORTAX_FAKE_DEFINE

  std::string GetDimensionUnit(int32_t) override { return ""; }
  int32_t GetAxisCount() override { return AxisCount; }
  void SetAxisCount(int32_t n) override { AxisCount = n; }
  bool IsConnected() override { return Connected; }
  // Connection parameters round trip through the ConnectPars field, so a test can set them and
  // read them back.
  void GetConnectPars(TConnectPars& pars) override { pars = ConnectPars; }
  void SetConnectPars(const TConnectPars& pars) override { ConnectPars = pars; }
  // Control and calibration records are neither stored nor filled, so Get leaves the caller's
  // record as it was.
  void GetControlPars(TControlPars&) override {}
  void SetControlPars(const TControlPars&) override {}
  void GetCalibPars(TCalibPars&) override {}
  void SetCalibPars(const TCalibPars&) override {}
  TIfaceMessageProc GetMessageProc() override { return nullptr; }
  void SetMessageProc(TIfaceMessageProc) override {}
  void* GetMessageData() override { return nullptr; }
  void SetMessageData(void*) override {}
  void SetMessageCallbackEx(TIfaceMessageProc, void*) override {}
  void SetMessageCallback(TIfaceMessageProc) override {}
  int32_t SetProtPath(const std::string&) override { return 0; }
  int32_t ConnectSimple() override { return 0; }
  int32_t Connect(TConnectPars&) override { return 0; }
  int32_t Disconnect() override { return 0; }
  int32_t DisconnectEx() override { return 0; }
  int32_t SaveSettings(const std::string&) override { return 0; }
  int32_t SaveSettings(const std::u16string&) override { return 0; }
  int32_t LoadSettings(const std::string&) override { return 0; }
  int32_t SetAbortFlag() override { return 0; }
  int32_t SendInitCommands() override { return Call("SendInitCommands", {}); }
  int32_t ApplyControlPars(int32_t mode) override { return Call("ApplyControlPars", {FakeTxt(mode)}); }
  int32_t SetShowProt(bool) override { return 0; }
  int32_t SetShowCmdList(bool) override { return 0; }
  int32_t EnableErrorCallback(bool) override { return 0; }
  void SetErrorCallback(TErrorCallback) override {}
  void SetNotifyCallback(TNotifyProc) override {}
  void SetProcessMessagesProc(TProcessMessagesProc) override {}
  void SetProcessMessagesNothing() override {}
  int32_t EnableLogFile(bool on) override { return Call("EnableLogFile", {FakeTxt(on)}); }
  int32_t EnableLogFileEx(bool, const std::string&) override { return 0; }
  int32_t SetLanguage(const std::string&) override { return 0; }
  int32_t GetDLLVersionStr(std::string&) override { return 0; }
  int32_t FormatErrorChannel(const std::string&, std::string&) override { return 0; }

 protected:
  // Records the call before looking up its result, so failing calls are listed too. It is virtual
  // so a subclass can change how calls are logged or answered.
  virtual int32_t Call(const char* name, std::initializer_list<std::string> args) {
    std::string line = std::string(name) + "(";
    bool first = true;
    for (const auto& a : args) {
      line += (first ? "" : ", ") + a;
      first = false;
    }
    Calls.push_back(line + ")");
    auto it = Results.find(name);
    return it == Results.end() ? 0 : it->second;
  }
};

// The queries the configuration code and the application wrapper read.
class TRecordingApi : public TFakeApiBase {
 public:
  // Written into the caller's output only when the recorded result is 0.
  int32_t EncoderMaskAnswer = 0;
  // Written into the caller's output even when the recorded result is an error.
  int32_t ActiveAxesAnswer = 15;
  // Answers SendString: (command, readReply, timeoutMs, reply) -> result.
  std::function<int32_t(const std::string&, bool, int32_t, std::string&)> OnSendString;

  int32_t GetEncoderMask(int32_t& n) override {
    int32_t r = Call("GetEncoderMask", {});
    if (r == 0) n = EncoderMaskAnswer;
    return r;
  }
  int32_t GetActiveAxes(int32_t& n) override {
    int32_t r = Call("GetActiveAxes", {});
    n = ActiveAxesAnswer;
    return r;
  }
  // The call is always recorded. When OnSendString is set, its return value replaces the one from
  // Results, and only the handler fills reply.
  int32_t SendString(const std::string& command, std::string& reply, bool readReply, int32_t timeoutMs) override {
    int32_t r = Call("SendString", {FakeTxt(command), FakeTxt(readReply), FakeTxt(timeoutMs)});
    if (OnSendString) return OnSendString(command, readReply, timeoutMs, reply);
    return r;
  }
};

}  // namespace ortax::test
