// The worker's side of the command table: which model operation serves a
// command number, and how the log shows a call.
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "link/VKLog.h"
#include "link/VKThread.h"
#include "transport/if_Ger.h"
#include "models/st_VantikIPR.h"
#include "models/st_ger.h"
#include "settings/Numbers.h"

namespace ortax {

namespace {

// ParVec and SetParVec move the four per-axis integers between the record's Par1..Par4 and an axis
// vector in axis order: Par1 is axis 0 and Par4 is axis 3. SetParVec reads v[0] to v[3], so the
// vector it gets must hold at least four entries.
TAxisIntVector ParVec(const TCmdRecord& r) { return {r.Par1, r.Par2, r.Par3, r.Par4}; }
void SetParVec(TCmdRecord& r, const TAxisIntVector& v) {
  r.Par1 = v[0];
  r.Par2 = v[1];
  r.Par3 = v[2];
  r.Par4 = v[3];
}

}  // namespace

// Shapes whose model operation has the operation's own name and the
// shape's standard arguments; every other shape is served by hand below.
#define ORTAX_DISPATCH(shape, name, number) ORTAX_DISPATCH_##shape(name, number)
// Each standard shape expands to a case that calls the model operation of the same name and
// returns at once, so those commands never reach the hand-written switch in Dispatch.
#define ORTAX_DISPATCH_VSET(name, number) \
  case number:                            \
    m.name(r.Vec);                        \
    return;
#define ORTAX_DISPATCH_VGET(name, number) \
  case number:                            \
    r.Vec = m.name();                     \
    return;
// VGET0 dispatches exactly like VGET. The two shapes differ only on the caller's side, where VGET0
// copies the vector back only when the result is 0.
#define ORTAX_DISPATCH_VGET0 ORTAX_DISPATCH_VGET
#define ORTAX_DISPATCH_SASET(name, number) \
  case number:                             \
    m.name(r.Value, r.Vec[0]);             \
    return;
#define ORTAX_DISPATCH_SAMOVE(name, number) \
  case number:                              \
    m.name(r.Value, r.Vec[0], r.Flag);      \
    return;
#define ORTAX_DISPATCH_ISET(name, number) \
  case number:                            \
    m.name(r.Index);                      \
    return;
#define ORTAX_DISPATCH_IGET(name, number) \
  case number:                            \
    r.Index = m.name();                   \
    return;
#define ORTAX_DISPATCH_IGET0 ORTAX_DISPATCH_IGET
#define ORTAX_DISPATCH_PASET(name, number) \
  case number:                             \
    m.name(ParVec(r));                     \
    return;
#define ORTAX_DISPATCH_PAGET(name, number) \
  case number:                             \
    SetParVec(r, m.name());                \
    return;
#define ORTAX_DISPATCH_BSET(name, number) \
  case number:                            \
    m.name(r.Flag);                       \
    return;
#define ORTAX_DISPATCH_BGET(name, number) \
  case number:                            \
    r.Flag = m.name();                    \
    return;
#define ORTAX_DISPATCH_TGET(name, number) \
  case number:                            \
    r.Text = m.name();                    \
    return;
#define ORTAX_DISPATCH_TGET0 ORTAX_DISPATCH_TGET
#define ORTAX_DISPATCH_ACT(name, number) \
  case number:                           \
    m.name();                            \
    return;
#define ORTAX_DISPATCH_DSET(name, number) \
  case number:                            \
    m.name(r.Vec[0]);                     \
    return;
#define ORTAX_DISPATCH_DGET(name, number) \
  case number:                            \
    r.Vec[0] = m.name();                  \
    return;
// Hand-served shapes expand to nothing. Their command numbers fall through the generated switch's
// default into the second switch of Dispatch.
#define ORTAX_DISPATCH_BY_HAND(name, number)
#define ORTAX_DISPATCH_MOVE ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_MOVEM ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_CALIB ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_JOYON ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_JOYOFF ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_STOPAX ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_RETRY ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_FLUSH ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_IDXFLAG ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_IDXPAR ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_AIN ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_IDXPARGET ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_LIMSET ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_LIMGET ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_LCSET ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_LCGET ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_AIN2 ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_SENDSTR ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_DIGDIST ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_POSSA ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_POSEX ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_FACMODE ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_CORRON ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_CORROFF ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_TRGSET ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_TRGGET ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_TVRPULSE ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_SNPSET ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_SNPGET ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_SNPARR ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_CONFIG ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_EEGET ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_EESET ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_VLVSET ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_VLVGET ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_IDXDSET ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_IDXDGET ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_OSZCHSET ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_OSZCHGET ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_MOVEEX ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_WAITSTOP ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_READCP ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_TIMEOUTS ORTAX_DISPATCH_BY_HAND
#define ORTAX_DISPATCH_BOUT ORTAX_DISPATCH_BY_HAND

// Runs one command record on the worker side. Results are written back into the record's fields,
// and only GetLimit sets Result here. With no model or no transport, it throws before touching the
// record.
void TVantikCommThread::Dispatch(TCmdRecord& r) {
  Tst_ger* model = model_.get();
  TIFACE_GER* port = Transport();
  if (!model || !port) throw std::runtime_error("no controller model");
  Tst_ger& m = *model;

  // This switch is generated from the command table. Only the standard shapes produce cases here,
  // and each of them returns.
  switch (r.Cmd) {
    ORTAX_VANTIK_COMMANDS(ORTAX_DISPATCH)
    default:
      break;
  }

  // The plain move is used only when all four axes are selected. With any mask entry off, the
  // masked variant receives the mask so that it can leave the unselected axes alone.
  const bool allAxes = r.AxisMask[0] && r.AxisMask[1] && r.AxisMask[2] && r.AxisMask[3];
  switch (r.Cmd) {
    case 1:
      if (allAxes) m.MoveAbs(r.Vec, r.Flag);
      else m.MoveAbsMasked(r.Vec, r.Flag, r.AxisMask);
      break;
    case 2:
      if (allAxes) m.MoveRel(r.Vec, r.Flag);
      else m.MoveRelMasked(r.Vec, r.Flag, r.AxisMask);
      break;
    case 129: m.MoveAbsTVRO(r.Vec, r.Flag); break;
    case 130: m.MoveRelTVRO(r.Vec, r.Flag); break;
    case 3: m.Calibrate(r.Flag); break;
    case 4: m.RMeasure(r.Flag); break;
    case 15: m.SetJoystickMode(r.Index); break;
    case 51: m.SetHandWheelMode(r.Index); break;
    case 26: {
      m.StopAxes();
      // With the automatic status report on, the stop is answered by a
      // status line: read it away so that it does not answer a later query.
      // Inside a waiting motion that line ends the motion's wait: it is
      // captured for it, and reading here would only wait out the time-out.
      if (m.GetAutoStatus() > 0 && !port->StatusCapture.Get()) {
        try {
          // The stop's status line is read with a fixed 1000 ms time-out. Any failure of that read
          // is swallowed, so a missing status line never turns a successful stop into an error.
          port->ReadTimeout = 1000;
          std::string line;
          port->ReadLine(line);
        } catch (...) {
        }
      }
      break;
    }
    case 100:
      // The retry setting is kept both in the thread and in the model, so the thread can consult
      // it without asking the model.
      retryEnabled_.store(r.Flag);
      m.EnableCommandRetry(r.Flag);
      break;
    case 101:
      // The three time-outs arrive in Par1..Par3 in this order: answer, move, calibration, as
      // packed by the TIMEOUTS shape.
      m.ReadTimeout = r.Par1;
      m.MoveTimeout = r.Par2;
      m.CalibTimeout = r.Par3;
      break;
    case 102:
      // The Index selects which setting Par1 carries. Index 4, the log's lines per file, is
      // handled on the caller's side and returns before a record is run, so it never arrives here.
      switch (r.Index) {
        case 3: parallelMode_.store(r.Par1 != 0); break;
        case 5: port->SetExtValue(r.Par1); break;
        default: break;  // 2: poll setting of the card transports
      }
      break;
    case 103: port->Flush(r.Index); break;
    case 17: m.SetDigitalOutput(r.Index, r.Flag); break;
    case 186: m.MoveSequence(r.Index, r.Flag); break;
    case 42: m.SetDigIO_Polarity(r.Index, r.Flag); break;
    case 19: m.SetAnalogOutput(r.Index, r.Par1); break;
    case 141: m.SetOsziTrigMode(r.Index, r.Par1); break;
    // The analog value travels back in Par1. The caller copies it out only when the result is 0.
    case 402: r.Par1 = m.GetAnalogInput(r.Index); break;
    case 533: m.GetOsziTrigMode(r.Index, r.Par1); break;
    case 21: m.SetLimit(r.Value, r.Vec[0], r.Vec[1]); break;
    case 429: {
      // A non-zero result from GetLimit overrides the record's result, so the caller sees the
      // failure even though nothing was thrown. A result of 0 leaves any earlier Result untouched.
      const int32_t res = m.GetLimit(r.Value, r.Vec[0], r.Vec[1]);
      if (res != 0) r.Result = res;
      break;
    }
    case 22: m.SetLimitControl(r.Value, r.Flag); break;
    case 428: r.Flag = m.GetLimitControl(r.Value); break;
    case 406: m.GetAnalogInputs2(r.Par1, r.Par2, r.Par3); break;
    case 36:
    case 96: {
      // The command is copied out before Text is cleared. Text is then reused for the reply, and
      // it stays empty when no reply is requested or when the write throws.
      const std::string command = r.Text;
      r.Text.clear();
      // Only command 96 with a requested reply reads a status line. The capture is armed before
      // the write so that a status answer arriving right after it cannot be missed.
      const bool status = r.Cmd == 96 && r.Flag;
      if (status) port->ArmStatusCapture();
      if (port->Write(command, status) != 0) throw EWriteIFACE("write failed");
      if (r.Flag) {
        // The caller's time-out in milliseconds, packed into Index, becomes the transport's read
        // time-out for this reply only.
        port->ReadTimeout = r.Index;
        std::string reply;
        if (status) {
          port->ReadStatus(reply);
        } else if (port->ReadLine(reply) != 0) {
          throw EReadIFACE("read failed");
        }
        // Replies are cut to 255 characters, the same limit the caller uses for the command text.
        if (reply.size() > 255) reply.resize(255);
        r.Text = reply;
      }
      break;
    }
    case 44: m.SetDigIO_Distance(r.Index, r.Flag, r.Vec[0], r.Value); break;
    case 411: r.Vec[0] = m.GetPosSingleAxis(r.Value); break;
    case 412: r.Vec = m.GetPosEx(r.Flag); break;
    case 67: m.SetFactorMode(r.Flag, r.Vec); break;
    case 68:
      if (r.Flag) m.LoadCorrection(r.Text);
      else m.UnloadCorrection();
      break;
    case 71: m.SetTriggerPar(r.Value, r.Index, r.Par1, r.Vec[0]); break;
    case 471: m.GetTriggerPar(r.Value, r.Index, r.Par1, r.Vec[0]); break;
    case 138: m.SetTVRInPulse(r.Value, r.Flag); break;
    case 73: m.SetSnapshotPar(r.Flag, r.Index != 0); break;
    case 473: m.GetSnapshotPar(r.Par1, r.Par2); break;
    case 418: r.Vec = m.GetSnapshotPosArray(r.Index); break;
    case 416:
      // The returned byte count is zeroed first, so a missing buffer or a non-positive size yields
      // a count of 0 without calling the model. The buffer is the worker-owned one created while
      // packing.
      r.Par2 = 0;
      if (r.Buffer && r.Par1 > 0) m.GetConfig(static_cast<uint8_t*>(r.Buffer), r.Par1, r.Par2);
      break;
    case 420: r.Par2 = m.GetEEPRomValue(r.Par1); break;
    case 104: m.SetEEPRomValue(r.Par1, r.Par2); break;
    case 112: m.SetVLevel(r.Index, r.Vec); break;
    case 512: r.Vec = m.GetVLevel(r.Index); break;
    case 90: m.SetBPZJoyspeed(r.Index, r.Vec[0]); break;
    case 490: r.Vec[0] = m.GetBPZJoyspeed(r.Index); break;
    case 577: r.Vec[0] = m.GetOsziChanScaler(r.Index); break;
    case 150: m.SetOsziChanelSignal(r.Index, r.Par1, r.Value); break;
    case 539: m.GetOsziChanelSignal(r.Index, r.Par1, r.Value); break;
    case 94:
      // Only the keyword-protocol models know the general move.
      if (auto* ipr = dynamic_cast<Tst_VantikIPR*>(&m)) ipr->MoveEx(r.Vec, 0, r.Index != 0, r.Flag, r.Value);
      break;
    case 95: r.Flag = m.WaitForAxisStop(r.Index, r.Par1); break;
    case 92:
      // The buffer points to a TControlPars owned by the record through Keep. It is filled here
      // and copied into the settings by the caller only on success.
      if (r.Buffer) m.ReadControlPars(*static_cast<TControlPars*>(r.Buffer));
      break;
    case 146: r.Flag = m.SetOsziRecordOn(); break;
    case kCmdSetAxisCount:
      // Axis counts outside 0..4 are ignored without an error.
      if (r.Index >= 0 && r.Index <= 4) m.SetAxisCount(static_cast<uint8_t>(r.Index));
      break;
    default:
      break;  // a number without an operation does nothing
  }
}

// ---------------------------------------------------------------------------
// call lines

namespace {

// Each value names one place in the record that a call line prints. Vec0 and Vec1 are single
// vector elements, Pars is Par1..Par4, and Mask is AxisMask.
enum class Field : uint8_t { Vec, Vec0, Vec1, Value, Index, Flag, Text, Par1, Par2, Par3, Pars, Mask };
// One argument of a call line. When out is true, the value is an output and is printed with a
// leading "=".
struct Slot {
  Field field;
  bool out;
};

// Returns the arguments of a shape in the order the call line prints them. Shapes without a case
// here, such as ACT, STOPAX, CALIB, JOYOFF, CORROFF and READCP, print as "Name()".
std::vector<Slot> SlotsOf(TCmdShape shape) {
  using F = Field;
  constexpr bool I = false, O = true;
  switch (shape) {
    case TCmdShape::VSET: return {{F::Vec, I}};
    case TCmdShape::VGET:
    case TCmdShape::VGET0: return {{F::Vec, O}};
    case TCmdShape::SASET: return {{F::Value, I}, {F::Vec0, I}};
    case TCmdShape::MOVE: return {{F::Vec, I}, {F::Flag, I}};
    case TCmdShape::MOVEM: return {{F::Vec, I}, {F::Flag, I}, {F::Mask, I}};
    case TCmdShape::SAMOVE: return {{F::Value, I}, {F::Vec0, I}, {F::Flag, I}};
    case TCmdShape::ISET:
    case TCmdShape::JOYON:
    case TCmdShape::FLUSH: return {{F::Index, I}};
    case TCmdShape::IGET:
    case TCmdShape::IGET0: return {{F::Index, O}};
    case TCmdShape::PASET: return {{F::Pars, I}};
    case TCmdShape::PAGET: return {{F::Pars, O}};
    case TCmdShape::BSET:
    case TCmdShape::RETRY: return {{F::Flag, I}};
    case TCmdShape::BGET:
    case TCmdShape::BOUT: return {{F::Flag, O}};
    case TCmdShape::TGET:
    case TCmdShape::TGET0: return {{F::Text, O}};
    case TCmdShape::DSET: return {{F::Vec0, I}};
    case TCmdShape::DGET: return {{F::Vec0, O}};
    case TCmdShape::IDXFLAG: return {{F::Index, I}, {F::Flag, I}};
    case TCmdShape::IDXPAR: return {{F::Index, I}, {F::Par1, I}};
    case TCmdShape::AIN: return {{F::Index, I}, {F::Par1, O}};
    case TCmdShape::IDXPARGET: return {{F::Index, O}, {F::Par1, O}};
    case TCmdShape::LIMSET: return {{F::Value, I}, {F::Vec0, I}, {F::Vec1, I}};
    case TCmdShape::LIMGET: return {{F::Value, I}, {F::Vec0, O}, {F::Vec1, O}};
    case TCmdShape::LCSET: return {{F::Value, I}, {F::Flag, I}};
    case TCmdShape::LCGET: return {{F::Value, I}, {F::Flag, O}};
    case TCmdShape::AIN2: return {{F::Par1, O}, {F::Par2, O}, {F::Par3, O}};
    case TCmdShape::SENDSTR: return {{F::Text, I}, {F::Flag, I}, {F::Index, I}};
    case TCmdShape::DIGDIST: return {{F::Index, I}, {F::Flag, I}, {F::Vec0, I}, {F::Value, I}};
    case TCmdShape::POSSA: return {{F::Value, I}, {F::Vec0, O}};
    case TCmdShape::POSEX: return {{F::Vec, O}, {F::Flag, I}};
    case TCmdShape::FACMODE: return {{F::Flag, I}, {F::Vec, I}};
    case TCmdShape::CORRON: return {{F::Text, I}};
    case TCmdShape::TRGSET: return {{F::Value, I}, {F::Index, I}, {F::Par1, I}, {F::Vec0, I}};
    case TCmdShape::TRGGET: return {{F::Value, O}, {F::Index, O}, {F::Par1, O}, {F::Vec0, O}};
    case TCmdShape::TVRPULSE: return {{F::Value, I}, {F::Flag, I}};
    case TCmdShape::SNPSET: return {{F::Flag, I}, {F::Index, I}};
    case TCmdShape::SNPGET: return {{F::Par1, O}, {F::Par2, O}};
    case TCmdShape::SNPARR: return {{F::Index, I}, {F::Vec, O}};
    case TCmdShape::CONFIG:
    case TCmdShape::EEGET: return {{F::Par1, I}, {F::Par2, O}};
    case TCmdShape::EESET: return {{F::Par1, I}, {F::Par2, I}};
    case TCmdShape::VLVSET: return {{F::Index, I}, {F::Vec0, I}, {F::Vec1, I}};
    case TCmdShape::VLVGET: return {{F::Index, I}, {F::Vec0, O}, {F::Vec1, O}};
    case TCmdShape::IDXDSET: return {{F::Index, I}, {F::Vec0, I}};
    case TCmdShape::IDXDGET: return {{F::Index, I}, {F::Vec0, O}};
    case TCmdShape::OSZCHSET: return {{F::Index, I}, {F::Par1, I}, {F::Value, I}};
    case TCmdShape::OSZCHGET: return {{F::Index, I}, {F::Par1, O}, {F::Value, O}};
    case TCmdShape::MOVEEX: return {{F::Vec, I}, {F::Flag, I}, {F::Index, I}, {F::Value, I}};
    case TCmdShape::WAITSTOP: return {{F::Index, I}, {F::Par1, I}, {F::Flag, O}};
    case TCmdShape::TIMEOUTS: return {{F::Par1, I}, {F::Par2, I}, {F::Par3, I}};
    default: return {};
  }
}

// Values whose magnitude is below 0.000001 print as "0", so 3e-9 or -0.0 give "0". Any larger
// value goes through FormatGeneral.
std::string Num(double x) { return std::fabs(x) < 0.000001 ? std::string("0") : FormatGeneral(x); }

// Wraps the text in double quotes and escapes only CR and LF, so a multi-line command stays on one
// log line. For example, "?pos" followed by CR prints as "\"?pos\\r\"".
std::string QuoteText(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out + "\"";
}

}  // namespace

// Searches the command table linearly, so the first entry with the number wins. An unknown number
// yields "" with the shape set to NONE, and shape may be null when only the name is wanted.
const char* CommandName(int32_t cmd, TCmdShape* shape) {
#define ORTAX_NAME_OF(s, name, number)              \
  if (cmd == number) {                              \
    if (shape) *shape = TCmdShape::s;               \
    return #name;                                   \
  }
  ORTAX_VANTIK_COMMANDS(ORTAX_NAME_OF)
#undef ORTAX_NAME_OF
  if (shape) *shape = TCmdShape::NONE;
  return "";
}

// Builds "Name(args);" for the log. Before the run (after false), the larger outputs are unknown,
// while scalar outputs show the record's current value.
std::string FormatCallLine(const TCmdRecord& r, bool after) {
  TCmdShape shape = r.Shape;
  std::string name = r.Name ? r.Name : "";
  // The record's own name takes priority. The Off aliases below apply only when the name had to be
  // looked up by number.
  if (name.empty()) {
    name = CommandName(r.Cmd, &shape);
    if (name.empty()) name = "Command" + std::to_string(r.Cmd);
    // For example, command 15 with Index 0 prints as "SetJoystickOff();", because the JOYOFF shape
    // has no arguments.
    if (r.Cmd == 15 && r.Index == 0) name = "SetJoystickOff", shape = TCmdShape::JOYOFF;
    if (r.Cmd == 51 && r.Index == 0) name = "SetHandWheelOff", shape = TCmdShape::JOYOFF;
    if (r.Cmd == 68 && !r.Flag) name = "SetCorrTblOff", shape = TCmdShape::CORROFF;
  }
  // Before the run, these two operations print all four axes as unknown, for example "GetPos(=?,
  // =?, =?, =?);". Other vector outputs print a single "=?".
  const bool wholeVectorUnknown = name == "GetPos" || name == "GetSnapshotPos";
  std::string args;
  for (const Slot& s : SlotsOf(shape)) {
    if (!args.empty()) args += ", ";
    const std::string eq = s.out ? "=" : "";
    auto vec4 = [&](const std::array<std::string, 4>& v) {
      return eq + v[0] + ", " + eq + v[1] + ", " + eq + v[2] + ", " + eq + v[3];
    };
    // Vector, text and parameter outputs are not meaningful before the run, so only "=?" is
    // printed for them. After the run, every slot prints the record's values, for example "=1.5,
    // =0, =0, =0".
    if (s.out && !after && (s.field == Field::Vec || s.field == Field::Text || s.field == Field::Pars)) {
      args += (s.field == Field::Vec && wholeVectorUnknown) ? "=?, =?, =?, =?" : "=?";
      continue;
    }
    switch (s.field) {
      case Field::Vec: args += vec4({Num(r.Vec[0]), Num(r.Vec[1]), Num(r.Vec[2]), Num(r.Vec[3])}); break;
      case Field::Vec0: args += eq + Num(r.Vec[0]); break;
      case Field::Vec1: args += eq + Num(r.Vec[1]); break;
      case Field::Value: args += eq + std::to_string(r.Value); break;
      case Field::Index: args += eq + std::to_string(r.Index); break;
      case Field::Flag: args += eq + (r.Flag ? "true" : "false"); break;
      case Field::Text: args += eq + QuoteText(r.Text); break;
      case Field::Par1: args += eq + std::to_string(r.Par1); break;
      case Field::Par2: args += eq + std::to_string(r.Par2); break;
      case Field::Par3: args += eq + std::to_string(r.Par3); break;
      case Field::Pars:
        args += vec4({std::to_string(r.Par1), std::to_string(r.Par2), std::to_string(r.Par3),
                      std::to_string(r.Par4)});
        break;
      case Field::Mask:
        args += vec4({std::to_string(r.AxisMask[0]), std::to_string(r.AxisMask[1]),
                      std::to_string(r.AxisMask[2]), std::to_string(r.AxisMask[3])});
        break;
    }
  }
  return name + "(" + args + ");";
}

// Writes a call to the log. Before the run it writes a protocol line, preceded by a caller line
// when the calling thread changes. After the run, results go to the protocol for queries and to
// the command list.
void TVantikCommThread::LogCall(const TCmdRecord& rec, bool after) {
  if (!log_) return;
  // Nobody reads the protocol or the command list: nothing to format.
  const bool cmdList = after && showCmdList_.load();
  // When neither the protocol nor the command list wants the line, it is not formatted at all.
  if (!log_->Wanted() && !cmdList) return;
  const std::string line = FormatCallLine(rec, after);
  if (!after) {
    {
      // The lock makes the comparison with lastLoggedThread_ and its update one step, so the
      // caller line is written only once for each change of thread.
      std::lock_guard<std::mutex> lock(logThreadLock_);
      if (rec.CallerThreadId != lastLoggedThread_) {
        char buf[32];
        // The id is printed in hexadecimal with at least four digits: id 0x12 gives
        // "CallingThreadID=$0012", and 0x1A2B gives "$1A2B".
        std::snprintf(buf, sizeof buf, "CallingThreadID=$%04X", rec.CallerThreadId);
        log_->AddLine(buf);
        lastLoggedThread_ = rec.CallerThreadId;
      }
    }
    log_->AddLine(line);
    return;
  }
  // Only commands numbered 401 to 999 repeat their results in the protocol, with a "    --> "
  // prefix. For example, 402 (analog input) is repeated, while 1 (absolute move) is not.
  if (rec.Cmd > 400 && rec.Cmd < 1000) log_->AddLine("    --> " + line);
  if (showCmdList_.load()) log_->AddCmd(line);
}

}  // namespace ortax
