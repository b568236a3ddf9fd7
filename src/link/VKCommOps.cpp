// The command operations of TVantikControl, generated from the table of
// VKCommTable.h: each packs its arguments into a record, runs it and copies
// the outputs back.
#include <algorithm>
#include <cstring>

#include "link/VKComm.h"

namespace ortax {

// ---- packing (before the command runs) ----
#define ORTAX_PACK_VSET(n) r.Vec = v;
// Getter shapes pack nothing. Their outputs come entirely from the record after the run.
#define ORTAX_PACK_VGET(n)
#define ORTAX_PACK_VGET0(n)
// The single-axis value passes through CeilingSingleAxis with the command number and axis before
// it is packed. The worker therefore receives the adjusted value, not the caller's.
#define ORTAX_PACK_SASET(n) \
  r.Value = axis;           \
  r.Vec[0] = CeilingSingleAxis(n, axis, value);
#define ORTAX_PACK_MOVE(n) \
  r.Vec = v;               \
  r.Flag = wait;
#define ORTAX_PACK_MOVEM(n) \
  r.Vec = v;                \
  r.Flag = wait;            \
  r.AxisMask = axes;
#define ORTAX_PACK_SAMOVE(n) \
  r.Value = axis;            \
  r.Vec[0] = value;          \
  r.Flag = wait;
// n_ is used instead of n because n is the macro parameter and would be replaced by the command
// number. After substitution, n_ rescans to n, the operation's own argument.
#define ORTAX_PACK_ISET(n) r.Index = n_;
#define ORTAX_PACK_IGET(n)
#define ORTAX_PACK_IGET0(n)
#define ORTAX_PACK_PASET(n) \
  r.Par1 = v[0];            \
  r.Par2 = v[1];            \
  r.Par3 = v[2];            \
  r.Par4 = v[3];
#define ORTAX_PACK_PAGET(n)
#define ORTAX_PACK_BSET(n) r.Flag = on;
#define ORTAX_PACK_BGET(n)
#define ORTAX_PACK_TGET(n)
#define ORTAX_PACK_TGET0(n)
#define ORTAX_PACK_ACT(n)
#define ORTAX_PACK_DSET(n) r.Vec[0] = v;
#define ORTAX_PACK_DGET(n)
#define ORTAX_PACK_CALIB(n) r.Flag = CalibRMIfRequired();
// Both inputs on give Index 4, only the first gives 2, and the second alone or neither gives 1.
// JOYOFF's Index 0 selects the off form in the call line.
#define ORTAX_PACK_JOYON(n) r.Index = (first && second) ? 4 : (first ? 2 : 1);
#define ORTAX_PACK_JOYOFF(n) r.Index = 0;
#define ORTAX_PACK_STOPAX(n)
#define ORTAX_PACK_RETRY(n) r.Flag = on;
#define ORTAX_PACK_FLUSH(n) r.Index = mode;
#define ORTAX_PACK_IDXFLAG(n) \
  r.Index = index;            \
  r.Flag = on;
// The number test is a constant in each expansion. For command 102 with index 4, the operation
// returns 0 without running or logging a record.
#define ORTAX_PACK_IDXPAR(n)                                                            \
  if (n == 102 && index == 4) { /* the log's lines per file: never reaches the thread */ \
    log_->SetMaxFileLines(value);                                                       \
    return 0;                                                                           \
  }                                                                                     \
  r.Index = index;                                                                      \
  r.Par1 = value;
#define ORTAX_PACK_AIN(n) r.Index = channel;
#define ORTAX_PACK_IDXPARGET(n)
#define ORTAX_PACK_LIMSET(n) \
  r.Value = axis;            \
  r.Vec[0] = min;            \
  r.Vec[1] = max;
#define ORTAX_PACK_LIMGET(n) r.Value = axis;
#define ORTAX_PACK_LCSET(n) \
  r.Value = axis;           \
  r.Flag = on;
#define ORTAX_PACK_LCGET(n) r.Value = axis;
#define ORTAX_PACK_AIN2(n)
// The command text is capped at 255 characters. The timeout in Index is applied only when
// readReply is set.
#define ORTAX_PACK_SENDSTR(n)          \
  r.Text = command.substr(0, 255);     \
  r.Flag = readReply;                  \
  r.Index = timeoutMs;
#define ORTAX_PACK_DIGDIST(n) \
  r.Index = index;            \
  r.Flag = on;                \
  r.Vec[0] = distance;        \
  r.Value = axis;
#define ORTAX_PACK_POSSA(n) r.Value = axis;
#define ORTAX_PACK_POSEX(n) r.Flag = encoder;
#define ORTAX_PACK_FACMODE(n) \
  r.Flag = mode;              \
  r.Vec = factors;
#define ORTAX_PACK_CORRON(n) \
  r.Flag = true;             \
  r.Text = fileName.substr(0, 255);
#define ORTAX_PACK_CORROFF(n) r.Flag = false;
#define ORTAX_PACK_TRGSET(n) \
  r.Value = axis;            \
  r.Index = mode;            \
  r.Par1 = signal;           \
  r.Vec[0] = distance;
#define ORTAX_PACK_TRGGET(n)
#define ORTAX_PACK_TVRPULSE(n) \
  r.Value = axis;              \
  r.Flag = positive;
#define ORTAX_PACK_SNPSET(n) \
  r.Flag = first;            \
  r.Index = second ? 1 : 0;
#define ORTAX_PACK_SNPGET(n)
#define ORTAX_PACK_SNPARR(n) r.Index = index;
/* The worker fills a buffer of its own: a caller released early by a stop
   must never have its memory written afterwards. */
#define ORTAX_PACK_CONFIG(n)                                                        \
  const int32_t want = (buffer && size > 0) ? size : 0;                             \
  auto own = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(want));     \
  r.Buffer = own->data();                                                           \
  r.Keep = own;                                                                     \
  r.Par1 = want;
#define ORTAX_PACK_EEGET(n) r.Par1 = address;
#define ORTAX_PACK_EESET(n) \
  r.Par1 = address;         \
  r.Par2 = value;
#define ORTAX_PACK_VLVSET(n) \
  r.Index = level;           \
  r.Vec[0] = v1;             \
  r.Vec[1] = v2;
#define ORTAX_PACK_VLVGET(n) r.Index = level;
#define ORTAX_PACK_IDXDSET(n) \
  r.Index = index;            \
  r.Vec[0] = v;
#define ORTAX_PACK_IDXDGET(n) r.Index = index;
#define ORTAX_PACK_OSZCHSET(n) \
  r.Index = channel;           \
  r.Par1 = signal;             \
  r.Value = axis;
#define ORTAX_PACK_OSZCHGET(n) r.Index = channel;
#define ORTAX_PACK_MOVEEX(n)   \
  r.Vec = target;              \
  r.Flag = wait;               \
  r.Index = relative ? 1 : 0;  \
  r.Value = count;
#define ORTAX_PACK_WAITSTOP(n) \
  r.Index = mask;              \
  r.Par1 = timeoutMs;
// The current control settings seed an object the record shares with the worker, which fills it
// during the run.
#define ORTAX_PACK_READCP(n)                                   \
  TControlPars current{};                                      \
  GetControlPars(current);                                     \
  auto own = std::make_shared<TControlPars>(current);          \
  r.Buffer = own.get();                                        \
  r.Keep = own;
#define ORTAX_PACK_TIMEOUTS(n) \
  r.Par1 = answerMs;           \
  r.Par2 = moveMs;             \
  r.Par3 = calibMs;
#define ORTAX_PACK_BOUT(n)

// ---- copying back (after it ran; "0" forms only on success) ----
#define ORTAX_UNPACK_VSET(n)
#define ORTAX_UNPACK_VGET(n) v = r.Vec;
// The "0" forms leave the caller's output unchanged unless the result is 0.
#define ORTAX_UNPACK_VGET0(n) \
  if (res == 0) v = r.Vec;
#define ORTAX_UNPACK_SASET(n)
#define ORTAX_UNPACK_MOVE(n)
#define ORTAX_UNPACK_MOVEM(n)
#define ORTAX_UNPACK_SAMOVE(n)
#define ORTAX_UNPACK_ISET(n)
#define ORTAX_UNPACK_IGET(n) n_ = r.Index;
#define ORTAX_UNPACK_IGET0(n) \
  if (res == 0) n_ = r.Index;
#define ORTAX_UNPACK_PASET(n)
#define ORTAX_UNPACK_PAGET(n) v = {r.Par1, r.Par2, r.Par3, r.Par4};
#define ORTAX_UNPACK_BSET(n)
#define ORTAX_UNPACK_BGET(n) on = r.Flag;
#define ORTAX_UNPACK_TGET(n) text = r.Text;
#define ORTAX_UNPACK_TGET0(n) \
  if (res == 0) text = r.Text;
#define ORTAX_UNPACK_ACT(n)
#define ORTAX_UNPACK_DSET(n)
#define ORTAX_UNPACK_DGET(n) v = r.Vec[0];
// Calibrate (3) and RMeasure (4) share this shape, but only a successful Calibrate triggers
// AfterCalibrate.
#define ORTAX_UNPACK_CALIB(n) \
  if (n == 3 && res == 0) AfterCalibrate();
#define ORTAX_UNPACK_JOYON(n)
#define ORTAX_UNPACK_JOYOFF(n)
#define ORTAX_UNPACK_STOPAX(n)
#define ORTAX_UNPACK_RETRY(n)
#define ORTAX_UNPACK_FLUSH(n)
#define ORTAX_UNPACK_IDXFLAG(n)
#define ORTAX_UNPACK_IDXPAR(n)
#define ORTAX_UNPACK_AIN(n) \
  if (res == 0) value = r.Par1;
#define ORTAX_UNPACK_IDXPARGET(n) \
  index = r.Index;                \
  value = r.Par1;
#define ORTAX_UNPACK_LIMSET(n)
#define ORTAX_UNPACK_LIMGET(n) \
  min = r.Vec[0];              \
  max = r.Vec[1];
#define ORTAX_UNPACK_LCSET(n)
#define ORTAX_UNPACK_LCGET(n) on = r.Flag;
#define ORTAX_UNPACK_AIN2(n) \
  a = r.Par1;                \
  b = r.Par2;                \
  c = r.Par3;
/* The reply is copied back whatever the result, but a command that never
   ran has no reply (the record still holds the command text). */
#define ORTAX_UNPACK_SENDSTR(n) reply = r.Done ? r.Text : std::string();
#define ORTAX_UNPACK_DIGDIST(n)
#define ORTAX_UNPACK_POSSA(n) pos = r.Vec[0];
#define ORTAX_UNPACK_POSEX(n) pos = r.Vec;
#define ORTAX_UNPACK_FACMODE(n)
#define ORTAX_UNPACK_CORRON(n)
#define ORTAX_UNPACK_CORROFF(n)
#define ORTAX_UNPACK_TRGSET(n)
#define ORTAX_UNPACK_TRGGET(n) \
  axis = r.Value;              \
  mode = r.Index;              \
  signal = r.Par1;             \
  distance = r.Vec[0];
#define ORTAX_UNPACK_TVRPULSE(n)
#define ORTAX_UNPACK_SNPSET(n)
#define ORTAX_UNPACK_SNPGET(n) \
  first = r.Par1;              \
  second = r.Par2;
#define ORTAX_UNPACK_SNPARR(n) pos = r.Vec;
// The copy is bounded by both the worker's count and the buffer size. For example, with want 64, a
// Par2 of 100 copies 64 bytes, and a Par2 of -1 or a record that never ran copies nothing.
#define ORTAX_UNPACK_CONFIG(n)                                          \
  count = r.Done ? std::clamp(r.Par2, 0, want) : 0;                     \
  if (count > 0) std::memcpy(buffer, own->data(), static_cast<size_t>(count));
#define ORTAX_UNPACK_EEGET(n) value = r.Par2;
#define ORTAX_UNPACK_EESET(n)
#define ORTAX_UNPACK_VLVSET(n)
#define ORTAX_UNPACK_VLVGET(n) \
  v1 = r.Vec[0];               \
  v2 = r.Vec[1];
#define ORTAX_UNPACK_IDXDSET(n)
#define ORTAX_UNPACK_IDXDGET(n) v = r.Vec[0];
#define ORTAX_UNPACK_OSZCHSET(n)
#define ORTAX_UNPACK_OSZCHGET(n) \
  signal = r.Par1;               \
  axis = r.Value;
#define ORTAX_UNPACK_MOVEEX(n)
#define ORTAX_UNPACK_WAITSTOP(n) stopped = r.Flag;
// The settings are replaced only when the command both ran and succeeded. Otherwise the stored
// settings stay as they were.
#define ORTAX_UNPACK_READCP(n) \
  if (res == 0 && r.Done) SetControlPars(*own);
#define ORTAX_UNPACK_TIMEOUTS(n)
#define ORTAX_UNPACK_BOUT(n) started = r.Flag;

// ISET/IGET name their argument "n", which the macros above call n_.
#define n_ n

// The pack step may return early, as in the IDXPAR case. Otherwise the record runs, the outputs
// are copied back and the result code is returned unchanged.
#define ORTAX_IMPLEMENT(shape, name, number)                             \
  int32_t TVantikControl::name(ORTAX_PARAMS_##shape) {                   \
    TCmdRecord r = NewRecord(number, #name, TCmdShape::shape);           \
    ORTAX_PACK_##shape(number) const int32_t res = RunCommand(r);        \
    ORTAX_UNPACK_##shape(number) return res;                             \
  }

// Expands to one operation per table entry. The n_ define above must already be in effect here,
// where the pack and unpack macros are expanded.
ORTAX_VANTIK_COMMANDS(ORTAX_IMPLEMENT)

#undef n_

}  // namespace ortax
