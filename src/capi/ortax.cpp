// The C interface over the controller API. Each function finds its session
// by the handle's number, runs the API operation and hands the result code
// back unchanged; nothing thrown inside leaves a function.
#include "capi/ortax.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "OrtaxVersion.h"
#include "app/ParamTool.h"
#include "automation/ProgFile.h"
#include "capi/CApiSession.h"
#include "link/ApiTypes.h"
#include "transport/IfaceTypes.h"

using ortax::TAxisVector;
using ortax::TCApiHandles;
using ortax::TCApiSession;

namespace {

// The header's codes must equal the library's own, so codes pass between the two unchanged; a
// mismatch stops the build.
static_assert(ORTAX_ERR_BAD_HANDLE == ortax::kCApiBadHandle && ORTAX_ERR_TRUNCATED == ortax::kCApiTruncated &&
              ORTAX_ERR_ARGUMENT == ortax::kCApiArgument && ORTAX_ERR_BUSY == ortax::kCApiBusy &&
              ORTAX_ERR_PARAMS == ortax::kCApiParams && ORTAX_ERR_PROGRAM == ortax::kCApiProgram);
static_assert(ORTAX_ERR_NOT_CONNECTED == ortax::kErrNotConnected && ORTAX_ERR_ABORTED == ortax::kErrAborted &&
              ORTAX_ERR_EXCEPTION == ortax::kErrException);

// The handle pointer is only a number: it is converted and never dereferenced.
uintptr_t Id(const ortax_controller* handle) { return reinterpret_cast<uintptr_t>(handle); }

// Runs `f` on the handle's session; a handle that is not known is only a
// number and is never followed.
template <class F>
int32_t With(ortax_controller* handle, F&& f) {
  // Any exception from the lookup or from f, including a failed allocation, becomes
  // ORTAX_ERR_EXCEPTION; With itself records no text for it.
  try {
    auto session = TCApiHandles::Instance().Find(Id(handle));
    if (!session) return ORTAX_ERR_BAD_HANDLE;
    // session is a shared owner held while f runs, so ortax_free on another thread cannot destroy
    // the session under it.
    return f(*session);
  } catch (...) {
    return ORTAX_ERR_EXCEPTION;
  }
}

// The result of an API call: 0, or the code with its text kept.
int32_t Api(TCApiSession& s, int32_t result) { return result == 0 ? 0 : s.Failed(result); }

// Records the text as the last error and returns ORTAX_ERR_ARGUMENT.
int32_t BadArgument(TCApiSession& s, const std::string& what) { return s.Failed(ORTAX_ERR_ARGUMENT, what); }

// Axes are numbered 1 to 4.
bool AxisOk(int32_t axis) { return axis >= 1 && axis <= 4; }
int32_t BadAxis(TCApiSession& s, int32_t axis) {
  return BadArgument(s, "axis " + std::to_string(axis) + " is not 1 (X) to 4 (A)");
}
// Bits 0 to 3 of the mask stand for axes 1 to 4; 0, negative values and values above
// ORTAX_AXES_ALL are refused.
bool MaskOk(int32_t mask) { return mask > 0 && mask <= ORTAX_AXES_ALL; }
int32_t BadMask(TCApiSession& s, int32_t mask) {
  return BadArgument(s, "axis mask " + std::to_string(mask) + " names no axis or bits above 3");
}

// A text output: the operation's failure (already recorded) first, else
// whether it fitted.
int32_t TextOut(TCApiSession& s, int32_t result, const std::string& text, char* buffer, size_t size) {
  if (!buffer || size == 0) return BadArgument(s, "no buffer for the text");
  // After a failed operation the buffer still gets an empty string, so it never holds stale text,
  // and the failure code is returned instead of the copy's result.
  const int32_t copied = ortax::CopyTextOut(result == 0 ? text : std::string(), buffer, size);
  return result != 0 ? result : copied;
}

// Reads exactly four doubles, so the caller must pass at least four.
TAxisVector In(const double v[4]) { return {v[0], v[1], v[2], v[3]}; }
void Out(const TAxisVector& v, double out[4]) {
  for (size_t i = 0; i < 4; ++i) out[i] = v[i];
}

int32_t Move(ortax_controller* handle, const double v[4], int32_t mask, int32_t wait, bool relative) {
  return With(handle, [&](TCApiSession& s) {
    if (!v) return BadArgument(s, "no target vector");
    if (!MaskOk(mask)) return BadMask(s, mask);
    ortax::TAxisFlags axes{};
    TAxisVector target{};
    // Mask 5 (binary 0101) gives axes {1,0,1,0}: target keeps v[0] and v[2] and holds zeros
    // elsewhere.
    for (size_t i = 0; i < 4; ++i) {
      axes[i] = (mask >> i) & 1;
      // An axis that keeps still carries no value: its slot may hold anything.
      target[i] = axes[i] ? v[i] : 0.0;
    }
    auto& api = s.Api();
    // Any nonzero wait becomes true.
    return Api(s, relative ? api.MoveRel(target, wait != 0, axes) : api.MoveAbs(target, wait != 0, axes));
  });
}

// The buffer is checked before the query, so no command goes out when there is nowhere to put its
// answer.
int32_t TextQuery(ortax_controller* handle, char* text, size_t size,
                  int32_t (ortax::TVantikControl::*query)(std::string&)) {
  return With(handle, [&](TCApiSession& s) {
    if (!text || size == 0) return BadArgument(s, "no buffer for the text");
    std::string value;
    const int32_t r = Api(s, (s.Api().*query)(value));
    return TextOut(s, r, value, text, size);
  });
}

int32_t VectorGet(ortax_controller* handle, double out[4], int32_t (ortax::TVantikControl::*query)(TAxisVector&)) {
  return With(handle, [&](TCApiSession& s) {
    if (!out) return BadArgument(s, "no vector for the result");
    TAxisVector v{};
    // The caller's vector is written only on success; on a failure it keeps its old contents.
    const int32_t r = (s.Api().*query)(v);
    if (r == 0) Out(v, out);
    return Api(s, r);
  });
}

int32_t VectorSet(ortax_controller* handle, const double in[4],
                  int32_t (ortax::TVantikControl::*set)(const TAxisVector&)) {
  return With(handle, [&](TCApiSession& s) {
    if (!in) return BadArgument(s, "no vector");
    return Api(s, (s.Api().*set)(In(in)));
  });
}

int32_t AxisSet(ortax_controller* handle, int32_t axis, double value,
                int32_t (ortax::TVantikControl::*set)(int32_t, double)) {
  return With(handle, [&](TCApiSession& s) {
    if (!AxisOk(axis)) return BadAxis(s, axis);
    return Api(s, (s.Api().*set)(axis, value));
  });
}

// *out is written only on success.
int32_t IntGet(ortax_controller* handle, int32_t* out, int32_t (ortax::TVantikControl::*query)(int32_t&)) {
  return With(handle, [&](TCApiSession& s) {
    if (!out) return BadArgument(s, "no place for the result");
    int32_t v = 0;
    const int32_t r = (s.Api().*query)(v);
    if (r == 0) *out = v;
    return Api(s, r);
  });
}

// No checks are made: the value goes straight to the API.
int32_t IntSet(ortax_controller* handle, int32_t value, int32_t (ortax::TVantikControl::*set)(int32_t)) {
  return With(handle, [&](TCApiSession& s) { return Api(s, (s.Api().*set)(value)); });
}

// op captures the same name itself; this only refuses a null or empty name before the session's
// parameter tool is touched.
int32_t Params(ortax_controller* handle, const char* name, const std::function<bool(ortax::TParamTool&)>& op) {
  return With(handle, [&](TCApiSession& s) {
    if (!name || !*name) return BadArgument(s, "no file or path given");
    return s.WithParams(op);
  });
}

// Splits at "\n" and drops one trailing "\r" per line. Empty lines inside are kept, so line i of
// the result is line i+1 of the text, but a last line is kept only if it is non-empty. For
// example, "a\r\n\nb" gives {"a","","b"} and "a\n" gives {"a"}.
std::vector<std::string> SplitLines(const char* text) {
  std::vector<std::string> lines;
  std::string line;
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line += *p;
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// The C callback is wrapped so that user goes back with every call and a nonzero return counts as
// true. Without proc the procedure stays empty, and the host then answers every question with
// true.
int32_t RunProgram(ortax_controller* handle, std::vector<std::string> lines, ortax_program_proc proc, void* user) {
  return With(handle, [&](TCApiSession& s) {
    ortax::TCApiProgramProc hand;
    if (proc) {
      // text.c_str() stays valid only while the callback runs.
      hand = [proc, user](int32_t kind, const std::string& text) { return proc(user, kind, text.c_str()) != 0; };
    }
    return s.RunProgram(std::move(lines), hand);
  });
}

}  // namespace

extern "C" {

const char* ortax_library_version(void) { return ortax::kOrtaxVersion; }

int32_t ortax_abi_version(void) { return ORTAX_ABI_VERSION; }

// Needs no handle and uses no log, so codes from ortax_create or ortax_free can be turned into
// text as well.
int32_t ortax_result_text(int32_t code, char* text, size_t size) {
  try {
    return ortax::CopyTextOut(ortax::CApiResultText(code), text, size);
  } catch (...) {
    return ORTAX_ERR_EXCEPTION;
  }
}

int32_t ortax_create(ortax_controller** handle) {
  // A null out-pointer is refused first; after that *handle is set to null, so every failure
  // leaves it null.
  if (!handle) return ORTAX_ERR_ARGUMENT;
  *handle = nullptr;
  try {
    // The handle is the registry number cast to a pointer, never a real address.
    const uintptr_t id = TCApiHandles::Instance().Add(std::make_shared<TCApiSession>());
    *handle = reinterpret_cast<ortax_controller*>(id);
    return ORTAX_OK;
  } catch (...) {
    return ORTAX_ERR_EXCEPTION;
  }
}

int32_t ortax_free(ortax_controller* handle) {
  try {
    // Taking the session out of the registry first makes any new call with this handle fail with
    // ORTAX_ERR_BAD_HANDLE at once.
    auto session = TCApiHandles::Instance().Remove(Id(handle));
    if (!session) return ORTAX_ERR_BAD_HANDLE;
    // Abort comes before Close, so a command waiting in another call ends now and Close's stop and
    // disconnect need not wait on it.
    session->Abort();
    session->Close();
    // Calls still running on other threads hold the session until they end.
    return ORTAX_OK;
  } catch (...) {
    return ORTAX_ERR_EXCEPTION;
  }
}

int32_t ortax_load_settings(ortax_controller* handle, const char* file) {
  return With(handle, [&](TCApiSession& s) {
    // A null or empty file name is refused before the API sees it.
    if (!file || !*file) return BadArgument(s, "no settings file given");
    return Api(s, s.Api().LoadSettings(file));
  });
}

int32_t ortax_connect(ortax_controller* handle) {
  // Uses the connection parameters that GetConnectPars returns, as ortax_load_settings may have
  // set them.
  return With(handle, [&](TCApiSession& s) { return s.ConnectStored(); });
}

int32_t ortax_connect_serial(ortax_controller* handle, const char* device, int32_t baud, int32_t handshake) {
  return With(handle, [&](TCApiSession& s) {
    if (!device || !*device) return BadArgument(s, "no serial device given");
    if (baud <= 0) return BadArgument(s, "baud rate " + std::to_string(baud) + " is not positive");
    ortax::TConnectPars pars;
    // Starting from the stored parameters keeps every field this call does not set; Demo is set to
    // 0 so the given device is used and not the demonstration controller.
    s.Api().GetConnectPars(pars);
    pars.ComName = device;
    // A nonzero handshake picks the serial interface type with handshake.
    pars.InterfaceType = handshake ? ortax::kIfaceSerialHandshake : ortax::kIfaceSerial;
    pars.BaudRate = baud;
    pars.Demo = 0;
    return s.Connect(pars);
  });
}

int32_t ortax_connect_tcp(ortax_controller* handle, const char* host, int32_t port) {
  return With(handle, [&](TCApiSession& s) {
    if (!host || !*host) return BadArgument(s, "no host given");
    if (port < 0 || port > 65535) return BadArgument(s, "port " + std::to_string(port) + " is not 0 to 65535");
    // A colon in the host is refused because the port is appended here as host:port, so port 5000
    // gives "host:5000"; port 0 leaves the host as it is.
    if (std::strchr(host, ':')) return BadArgument(s, "give the port apart from the host");
    ortax::TConnectPars pars;
    s.Api().GetConnectPars(pars);
    pars.ComName = host;
    if (port != 0) pars.ComName += ":" + std::to_string(port);
    pars.InterfaceType = ortax::kIfaceEthernet;
    pars.Demo = 0;
    return s.Connect(pars);
  });
}

int32_t ortax_connect_card(ortax_controller* handle, const char* device) {
  return With(handle, [&](TCApiSession& s) {
    if (!device || !*device) return BadArgument(s, "no card device given");
    ortax::TConnectPars pars;
    s.Api().GetConnectPars(pars);
    pars.ComName = device;
    pars.InterfaceType = ortax::kIfacePPCard;
    // The card always gets 115200 baud here; this call takes no baud argument.
    pars.BaudRate = 115200;
    pars.Demo = 0;
    return s.Connect(pars);
  });
}

int32_t ortax_connect_demo(ortax_controller* handle) {
  return With(handle, [&](TCApiSession& s) {
    ortax::TConnectPars pars;
    s.Api().GetConnectPars(pars);
    // A nonzero Demo selects the demonstration controller; the other stored fields go along
    // unchanged.
    pars.Demo = -1;
    return s.Connect(pars);
  });
}

int32_t ortax_disconnect(ortax_controller* handle) {
  return With(handle, [&](TCApiSession& s) { return s.Disconnect(); });
}

int32_t ortax_is_connected(ortax_controller* handle, int32_t* connected) {
  return With(handle, [&](TCApiSession& s) {
    if (!connected) return BadArgument(s, "no place for the result");
    *connected = s.Api().IsConnected() ? 1 : 0;
    return ORTAX_OK;
  });
}

int32_t ortax_abort(ortax_controller* handle) {
  return With(handle, [&](TCApiSession& s) { return s.Abort(); });
}

int32_t ortax_set_timeouts(ortax_controller* handle, int32_t answer_ms, int32_t move_ms, int32_t calib_ms) {
  return With(handle, [&](TCApiSession& s) {
    // Zero and negative values are refused. A later connect applies the session's default
    // time-outs again, replacing these.
    if (answer_ms <= 0 || move_ms <= 0 || calib_ms <= 0) return BadArgument(s, "time-outs must be positive");
    return Api(s, s.Api().SetCommandTimeout(answer_ms, move_ms, calib_ms));
  });
}

int32_t ortax_version(ortax_controller* handle, char* text, size_t size) {
  return TextQuery(handle, text, size, &ortax::TVantikControl::GetVersionStr);
}

int32_t ortax_axis_count(ortax_controller* handle, int32_t* count) {
  return With(handle, [&](TCApiSession& s) {
    if (!count) return BadArgument(s, "no place for the result");
    // GetAxisCount returns the count itself rather than a result code, so the connection is
    // checked here first.
    if (!s.Api().IsConnected()) return s.Failed(ORTAX_ERR_NOT_CONNECTED, ortax::CApiResultText(4006));
    *count = s.Api().GetAxisCount();
    return ORTAX_OK;
  });
}

int32_t ortax_controller_type(ortax_controller* handle, int32_t* type) {
  return With(handle, [&](TCApiSession& s) {
    if (!type) return BadArgument(s, "no place for the result");
    if (!s.Api().IsConnected()) return s.Failed(ORTAX_ERR_NOT_CONNECTED, ortax::CApiResultText(4006));
    ortax::TConnectPars pars;
    // The type comes from the stored connection parameters, so it only means something while
    // connected, which is why the check above is needed.
    s.Api().GetConnectPars(pars);
    *type = pars.ControllerType;
    return ORTAX_OK;
  });
}

int32_t ortax_get_pos(ortax_controller* handle, double pos[4]) {
  return VectorGet(handle, pos, &ortax::TVantikControl::GetPos);
}

int32_t ortax_get_pos_axis(ortax_controller* handle, int32_t axis, double* pos) {
  return With(handle, [&](TCApiSession& s) {
    // The pointer is checked before the axis, so a null pos together with a bad axis reports the
    // missing pointer.
    if (!pos) return BadArgument(s, "no place for the result");
    if (!AxisOk(axis)) return BadAxis(s, axis);
    double v = 0;
    const int32_t r = s.Api().GetPosSingleAxis(axis, v);
    if (r == 0) *pos = v;
    return Api(s, r);
  });
}

int32_t ortax_set_pos(ortax_controller* handle, const double pos[4]) {
  return VectorSet(handle, pos, &ortax::TVantikControl::SetPos);
}

int32_t ortax_move_abs(ortax_controller* handle, const double target[4], int32_t axis_mask, int32_t wait) {
  // Only the values whose mask bit is set are read from target.
  return Move(handle, target, axis_mask, wait, false);
}

int32_t ortax_move_rel(ortax_controller* handle, const double distance[4], int32_t axis_mask, int32_t wait) {
  return Move(handle, distance, axis_mask, wait, true);
}

int32_t ortax_move_abs_axis(ortax_controller* handle, int32_t axis, double position, int32_t wait) {
  return With(handle, [&](TCApiSession& s) {
    if (!AxisOk(axis)) return BadAxis(s, axis);
    return Api(s, s.Api().MoveAbsSingleAxis(axis, position, wait != 0));
  });
}

int32_t ortax_move_rel_axis(ortax_controller* handle, int32_t axis, double distance, int32_t wait) {
  return With(handle, [&](TCApiSession& s) {
    if (!AxisOk(axis)) return BadAxis(s, axis);
    return Api(s, s.Api().MoveRelSingleAxis(axis, distance, wait != 0));
  });
}

int32_t ortax_wait_for_stop(ortax_controller* handle, int32_t axis_mask, int32_t timeout_ms, int32_t* stopped) {
  return With(handle, [&](TCApiSession& s) {
    if (!MaskOk(axis_mask)) return BadMask(s, axis_mask);
    if (timeout_ms < 0) return BadArgument(s, "the time-out is negative");
    bool done = false;
    const int32_t r = s.Api().WaitForAxisStop(axis_mask, timeout_ms, done);
    // stopped is optional. It is 1 only when the wait returned 0 and reported done; otherwise it
    // is 0, even on a failure.
    if (stopped) *stopped = r == 0 && done ? 1 : 0;
    return Api(s, r);
  });
}

int32_t ortax_stop(ortax_controller* handle) {
  return With(handle, [&](TCApiSession& s) { return Api(s, s.Api().StopAxes()); });
}

int32_t ortax_calibrate(ortax_controller* handle) {
  return With(handle, [&](TCApiSession& s) { return Api(s, s.Api().Calibrate()); });
}

int32_t ortax_rmeasure(ortax_controller* handle) {
  return With(handle, [&](TCApiSession& s) { return Api(s, s.Api().RMeasure()); });
}

int32_t ortax_status(ortax_controller* handle, char* text, size_t size) {
  return TextQuery(handle, text, size, &ortax::TVantikControl::GetStatus);
}

int32_t ortax_status_axis(ortax_controller* handle, char* text, size_t size) {
  return TextQuery(handle, text, size, &ortax::TVantikControl::GetStatusAxis);
}

int32_t ortax_status_limit(ortax_controller* handle, char* text, size_t size) {
  return TextQuery(handle, text, size, &ortax::TVantikControl::GetStatusLimit);
}

int32_t ortax_error_number(ortax_controller* handle, int32_t* number) {
  return IntGet(handle, number, &ortax::TVantikControl::GetError);
}

int32_t ortax_get_vel(ortax_controller* handle, double vel[4]) {
  return VectorGet(handle, vel, &ortax::TVantikControl::GetVel);
}

int32_t ortax_set_vel(ortax_controller* handle, const double vel[4]) {
  return VectorSet(handle, vel, &ortax::TVantikControl::SetVel);
}

int32_t ortax_set_vel_axis(ortax_controller* handle, int32_t axis, double vel) {
  return AxisSet(handle, axis, vel, &ortax::TVantikControl::SetVelSingleAxis);
}

int32_t ortax_get_accel(ortax_controller* handle, double accel[4]) {
  return VectorGet(handle, accel, &ortax::TVantikControl::GetAccel);
}

int32_t ortax_set_accel(ortax_controller* handle, const double accel[4]) {
  return VectorSet(handle, accel, &ortax::TVantikControl::SetAccel);
}

int32_t ortax_set_accel_axis(ortax_controller* handle, int32_t axis, double accel) {
  return AxisSet(handle, axis, accel, &ortax::TVantikControl::SetAccelSingleAxis);
}

int32_t ortax_get_limit(ortax_controller* handle, int32_t axis, double* min, double* max) {
  return With(handle, [&](TCApiSession& s) {
    if (!min || !max) return BadArgument(s, "no place for the result");
    if (!AxisOk(axis)) return BadAxis(s, axis);
    double lo = 0, hi = 0;
    const int32_t r = s.Api().GetLimit(axis, lo, hi);
    // min and max are written together, and only on success.
    if (r == 0) {
      *min = lo;
      *max = hi;
    }
    return Api(s, r);
  });
}

int32_t ortax_set_limit(ortax_controller* handle, int32_t axis, double min, double max) {
  return With(handle, [&](TCApiSession& s) {
    if (!AxisOk(axis)) return BadAxis(s, axis);
    // !(min <= max) also refuses NaN in either bound, because every comparison with NaN is false.
    if (!(min <= max)) return BadArgument(s, "the minimum lies above the maximum");
    return Api(s, s.Api().SetLimit(axis, min, max));
  });
}

int32_t ortax_get_digital_inputs(ortax_controller* handle, int32_t* bits) {
  return IntGet(handle, bits, &ortax::TVantikControl::GetDigitalInputs);
}

int32_t ortax_get_digital_inputs_ext(ortax_controller* handle, int32_t* bits) {
  return IntGet(handle, bits, &ortax::TVantikControl::GetDigitalInputsE);
}

int32_t ortax_set_digital_output(ortax_controller* handle, int32_t index, int32_t on) {
  return With(handle, [&](TCApiSession& s) {
    // Outputs are numbered 0 to 31, unlike axes, which start at 1; on counts as true for any
    // nonzero value.
    if (index < 0 || index > 31) return BadArgument(s, "output " + std::to_string(index) + " is not 0 to 31");
    return Api(s, s.Api().SetDigitalOutput(index, on != 0));
  });
}

int32_t ortax_set_digital_outputs(ortax_controller* handle, int32_t bits) {
  return IntSet(handle, bits, &ortax::TVantikControl::SetDigitalOutputs);
}

int32_t ortax_set_digital_outputs_ext(ortax_controller* handle, int32_t bits) {
  return IntSet(handle, bits, &ortax::TVantikControl::SetDigitalOutputsE);
}

int32_t ortax_get_analog_input(ortax_controller* handle, int32_t channel, int32_t* value) {
  return With(handle, [&](TCApiSession& s) {
    if (!value) return BadArgument(s, "no place for the result");
    int32_t v = 0;
    // The channel is not checked here; the API decides which channels exist.
    const int32_t r = s.Api().GetAnalogInput(channel, v);
    if (r == 0) *value = v;
    return Api(s, r);
  });
}

int32_t ortax_set_analog_output(ortax_controller* handle, int32_t channel, int32_t value) {
  return With(handle, [&](TCApiSession& s) { return Api(s, s.Api().SetAnalogOutput(channel, value)); });
}

int32_t ortax_send(ortax_controller* handle, const char* line, int32_t read_reply, int32_t timeout_ms, char* reply,
                   size_t size) {
  return With(handle, [&](TCApiSession& s) {
    if (!line || !*line) return BadArgument(s, "no command text given");
    std::string command = line;
    // line is non-empty here, so back() is valid; one trailing "\r" is dropped because the call
    // appends its own.
    if (command.back() == '\r') command.pop_back();
    // One line goes out and at most one reply comes back: a line break
    // inside would send commands whose replies answer later queries.
    if (command.find_first_of("\r\n") != std::string::npos)
      return BadArgument(s, "the command text holds a line break; send one line at a time");
    // The limit applies to the command without its "\r", so at most 255 bytes go out including it.
    if (command.size() > 254) return BadArgument(s, "the command text is longer than 254 characters");
    if (read_reply && (!reply || size == 0)) return BadArgument(s, "no buffer for the reply");
    if (timeout_ms < 0) return BadArgument(s, "the time-out is negative");
    std::string answer;
    // A time-out of 0 means the session's answer time-out, kAnswerMs (1000 ms).
    const int32_t r = Api(s, s.Api().SendString(command + "\r", answer, read_reply != 0,
                                                 timeout_ms > 0 ? timeout_ms : TCApiSession::kAnswerMs));
    if (!read_reply) {
      // When no reply is wanted, a buffer that was given is still set to the empty string.
      if (reply && size > 0) reply[0] = '\0';
      return r;
    }
    // The reply without its line end.
    while (!answer.empty() && (answer.back() == '\r' || answer.back() == '\n')) answer.pop_back();
    // Trailing "\r" and "\n" are already removed, so the caller gets only the reply's text.
    return TextOut(s, r, answer, reply, size);
  });
}

int32_t ortax_log_file(ortax_controller* handle, const char* file) {
  return With(handle, [&](TCApiSession& s) {
    // A null or empty name turns file logging off; whether the file opened is read back from
    // FileLogging afterwards.
    const bool on = file && *file;
    s.Api().EnableLogFileEx(on, on ? file : "");
    if (on && !s.Api().Log().FileLogging())
      return s.Failed(ORTAX_ERR_ARGUMENT, std::string("cannot write the log file ") + file);
    return ORTAX_OK;
  });
}

int32_t ortax_log_read(ortax_controller* handle, char* text, size_t size, size_t* pending) {
  // Drains the session's queue through ReadLog; pending tells how many lines are still waiting.
  return With(handle, [&](TCApiSession& s) { return s.ReadLog(text, size, pending); });
}

int32_t ortax_last_error(ortax_controller* handle, char* text, size_t size) {
  // The text belongs to this handle. Not every success clears it: only a finished program and
  // parameter calls replace it on success.
  return With(handle, [&](TCApiSession& s) { return ortax::CopyTextOut(s.LastError(), text, size); });
}

int32_t ortax_params_read(ortax_controller* handle, const char* file) {
  return Params(handle, file, [&](ortax::TParamTool& tool) { return tool.Read(file); });
}

int32_t ortax_params_write(ortax_controller* handle, const char* file, int32_t changed_only) {
  return Params(handle, file, [&](ortax::TParamTool& tool) { return tool.Write(file, changed_only != 0); });
}

int32_t ortax_params_diff(ortax_controller* handle, const char* file, int32_t* differ, char* text, size_t size) {
  return With(handle, [&](TCApiSession& s) {
    if (!file || !*file) return BadArgument(s, "no file given");
    if (!differ || !text || size == 0) return BadArgument(s, "no place for the result");
    std::vector<std::string> paths;
    bool differs = false;
    const int32_t r = s.WithParams([&](ortax::TParamTool& tool) {
      // Diff returning false with no error text means the file differs; false with an error text
      // fails the whole call.
      const bool same = tool.Diff(file, paths);
      // Differences alone are no failure; a file that could not be used is.
      differs = !same;
      return same || tool.Error.empty();
    });
    std::string all;
    // Each differing path ends with "\n".
    for (const auto& p : paths) all += p + "\n";
    // *differ is written only when the whole call succeeded.
    if (r == 0) *differ = differs ? 1 : 0;
    return TextOut(s, r, all, text, size);
  });
}

int32_t ortax_params_export(ortax_controller* handle, const char* file) {
  return Params(handle, file, [&](ortax::TParamTool& tool) { return tool.Export(file); });
}

int32_t ortax_params_get(ortax_controller* handle, const char* path, char* text, size_t size) {
  return With(handle, [&](TCApiSession& s) {
    if (!path || !*path) return BadArgument(s, "no path given");
    if (!text || size == 0) return BadArgument(s, "no buffer for the text");
    std::vector<std::string> lines;
    const int32_t r = s.WithParams([&](ortax::TParamTool& tool) { return tool.Get(path, lines); });
    std::string all;
    // Get may return several lines; they are joined with "\n" and have no break after the last.
    for (size_t i = 0; i < lines.size(); ++i) all += (i ? "\n" : "") + lines[i];
    return TextOut(s, r, all, text, size);
  });
}

int32_t ortax_params_set(ortax_controller* handle, const char* path, const char* value) {
  return With(handle, [&](TCApiSession& s) {
    // An empty value is allowed, but a null one is refused.
    if (!path || !*path || !value) return BadArgument(s, "no path or value given");
    return s.WithParams([&](ortax::TParamTool& tool) { return tool.Set(path, value); });
  });
}

int32_t ortax_program_run_file(ortax_controller* handle, const char* file, ortax_program_proc proc, void* user) {
  return With(handle, [&](TCApiSession& s) {
    if (!file || !*file) return BadArgument(s, "no program file given");
    std::vector<std::string> lines;
    // The file is loaded before the program lock is taken, and a load failure reports the loader's
    // text as ORTAX_ERR_PROGRAM.
    const ortax::TProgFileResult loaded = ortax::LoadProgramFile(file, lines);
    if (!loaded) return s.Failed(ORTAX_ERR_PROGRAM, loaded.Error);
    // RunProgram looks up the handle again through With, while the outer lookup's shared owner
    // keeps the session alive.
    return RunProgram(handle, std::move(lines), proc, user);
  });
}

int32_t ortax_program_run_text(ortax_controller* handle, const char* text, ortax_program_proc proc, void* user) {
  return With(handle, [&](TCApiSession& s) {
    // Only null is refused; an empty text reaches RunProgram as zero lines.
    if (!text) return BadArgument(s, "no program text given");
    return RunProgram(handle, SplitLines(text), proc, user);
  });
}

int32_t ortax_program_stop(ortax_controller* handle) {
  // Unlike Close, this also sets the abort flag and stops the axes, so a move the program is
  // waiting on ends too. It takes runningLock_ and not programLock_, so it can run while the
  // program holds that lock, and it returns ORTAX_OK when no program runs.
  return With(handle, [&](TCApiSession& s) { return s.StopProgram(true); });
}

}  // extern "C"
