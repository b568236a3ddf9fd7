// The parameters the emulated controller keeps by keyword: the keyword
// table, their start values, and the generic "!kw ..."/"?kw ..." forms of
// the table's shapes.
#include "EmuController.h"

#include "EmuCodes.h"
#include "EmuText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace ortax::emu {

namespace {

// The texts of a text parameter and the numbers an integer is limited to.
const std::vector<std::string>& AxisLetterItems() {
  // The position of a text in this list is what a Text parameter stores. StoreValue turns "z" into
  // 2 and FormatParamValue turns 2 back into "z", so reordering the items changes the meaning of
  // values already stored.
  static const std::vector<std::string> items = {"x", "y", "z", "a"};
  return items;
}

// The choices for axismap, an Int parameter. Here StoreValue only checks that the parsed integer's
// decimal text is in the list and then stores the number itself, not its index. "!axismap x 3"
// stores 3, and "!axismap x 5" fails with kErrRange.
const std::vector<std::string>& AxisNumberItems() {
  static const std::vector<std::string> items = {"1", "2", "3", "4"};
  return items;
}

// The signals a digital output can be linked to: none (0), the state
// messages 1 to 6, manual mode of an axis 10 to 12, the 24 V inputs from
// 100 and the TTL inputs from 200.
const std::vector<std::string>& OutputSignalValues() {
  // Built once by an immediately called lambda on the first call and kept for the whole run, so
  // the table's choices pointer to it stays valid. Ten state codes, 32 codes from "100" to "131"
  // and six from "200" to "205" make 48 accepted texts.
  static const std::vector<std::string> values = [] {
    std::vector<std::string> v;
    for (int n : {0, 1, 2, 3, 4, 5, 6, 10, 11, 12}) v.push_back(std::to_string(n));
    for (int k = 0; k < 32; ++k) v.push_back(std::to_string(100 + k));
    for (int k = 0; k < 6; ++k) v.push_back(std::to_string(200 + k));
    return v;
  }();
  // Returned by reference because ParamDefs keeps its address. A copy would leave the table
  // pointing at a temporary.
  return values;
}

}  // namespace

// The keyword table. Values of parameters that exist per axis are stored for
// four axes; replies give as many as the controller has axes.
const std::vector<EmuController::ParamDef>& EmuController::ParamDefs() {
  using S = Shape;
  using N = Num;
  // A function-local static, so it is built once and never moves. Each Param made by ResetParams
  // keeps a pointer to its entry, and those pointers stay valid only while this vector is
  // unchanged. Width means something different per shape: Vector ignores it and always gets four
  // slots; AxisGroup takes it as values per axis (lim: a pair); Indexed and Channel take it as the
  // number of indices. Entries with the extra positional flags or designated fields change access,
  // starting index or choices, as HandleParam and HandleIndexed read them.
  static const std::vector<ParamDef> defs = {
      // Floating-point axis vectors.
      {"vel", S::Vector, N::Float, 1, 10.0},
      {"accel", S::Vector, N::Float, 1, 0.1},
      {"pitch", S::Vector, N::Float, 1, 1.0},
      {"cur", S::Vector, N::Float, 1, 1.5},
      {"reduction", S::Vector, N::Float, 1, 50.0},
      {"gear", S::Vector, N::Float, 1, 1.0},
      // Motor group of the card and Ethernet controllers.
      {"motorcurrent", S::Vector, N::Float, 1, 1.5},
      {"acceljerk", S::Vector, N::Float, 1, 1000.0},
      {"deceljerk", S::Vector, N::Float, 1, 1000.0},
      {"stopdeceljerk", S::Vector, N::Float, 1, 1000.0},
      {"calibrmvel", S::Vector, N::Float, 1, 10.0},
      {"calibrmaccel", S::Vector, N::Float, 1, 0.1},
      {"calibrmjerk", S::Vector, N::Float, 1, 1000.0},
      {"calibrmbspeed", S::Vector, N::Float, 1, 1.0},
      {"joyvel", S::Vector, N::Float, 1, 10.0},
      {"stopdecel", S::Vector, N::Float, 1, 0.1},
      {"maxusercur", S::Vector, N::Float, 1, 1.5},
      {"motormaxvel", S::Vector, N::Float, 1, 100.0},
      {"motorstandforce", S::Vector, N::Float, 1, 0.0},
      {"motorstandmoment", S::Vector, N::Float, 1, 0.0},
      {"decel", S::Vector, N::Float, 1, 0.1},
      {"gearnumerator", S::Vector, N::Int, 1, 100.0},
      {"geardenominator", S::Vector, N::Int, 1, 100.0},
      {"motorfielddir", S::Vector, N::Int, 1, 0.0},
      {"motortype", S::Vector, N::Int, 1, 0.0},
      {"joyenable", S::Vector, N::Int, 1, 0.0},  // 0, 1 or 2
      {"swchange", S::Vector, N::Bool, 1, 0.0},
      {"velfac", S::Vector, N::Float, 1, 1.0},
      {"opfl", S::Vector, N::Float, 1, 0.0},
      {"tvrf", S::Vector, N::Float, 1, 1.0},
      {"stopaccel", S::Vector, N::Float, 1, 1.0},
      {"speed", S::Vector, N::Float, 1, 0.0, false, false, 0, true},
      {"caliboffset", S::Vector, N::Float, 1, 0.0},
      {"rmoffset", S::Vector, N::Float, 1, 0.0},
      {"bpzbl", S::Vector, N::Float, 1, 0.0},
      {"ctrf", S::Vector, N::Float, 1, 1.0},
      {"ctrs", S::Vector, N::Float, 1, 0.0},
      {"twi", S::Vector, N::Float, 1, 0.0},
      {"distance", S::Vector, N::Float, 1, 0.0},
      {"tvrov", S::Vector, N::Float, 1, 10.0, false, false, 0, true},
      {"tvroa", S::Vector, N::Float, 1, 0.1, false, false, 0, true},
      {"tvropitch", S::Vector, N::Float, 1, 1.0, false, false, 0, true},
      // Integer axis vectors.
      {"tvr", S::Vector, N::Int, 1, 0.0},
      {"joydir", S::Vector, N::Int, 1, 0.0},
      {"encref", S::Vector, N::Int, 1, 0.0},
      {"ctr", S::Vector, N::Int, 1, 0.0},
      {"axisdir", S::Vector, N::Int, 1, 0.0},
      {"caldir", S::Vector, N::Int, 1, 0.0},
      {"curdelay", S::Vector, N::Int, 1, 100.0},
      {"dim", S::Vector, N::Int, 1, 2.0},
      {"ctrfmc", S::Vector, N::Int, 1, 0.0},
      {"tvrout", S::Vector, N::Int, 1, 0.0, false, false, 0, true},
      {"tvrores", S::Vector, N::Int, 1, 0.0, false, false, 0, true},
      // Axis masks.
      {"axis", S::Vector, N::Bool, 1, 1.0},
      {"nosetlimit", S::Vector, N::Bool, 1, 0.0},
      {"encmask", S::Vector, N::Bool, 1, 0.0},
      {"enc", S::Vector, N::Bool, 1, 0.0},
      {"needautokomm", S::Vector, N::Bool, 1, 0.0},
      // Per axis groups ("!kw x v..." / "?kw x").
      {"lim", S::AxisGroup, N::Float, 2, 0.0},
      {"limctr", S::AxisGroup, N::Int, 1, 0.0},  // 0 off, 1 on, 2 forced
      {"swact", S::AxisGroup, N::Bool, 3, 1.0},
      {"swpol", S::AxisGroup, N::Bool, 3, 0.0},
      {"encperiod", S::AxisGroup, N::Float, 1, 0.0},
      // Single integers.
      {"errorchannel", S::Scalar, N::Int, 1, 0.0},
      {"delay", S::Scalar, N::Int, 1, 0.0},
      {"snsf", S::Scalar, N::Int, 1, 0.0},
      {"trigcount", S::Scalar, N::Int, 1, 0.0},
      {"limmode", S::Scalar, N::Int, 1, 0.0},
      {"ctrc", S::Scalar, N::Int, 1, 0.0},
      {"ctrd", S::Scalar, N::Int, 1, 0.0},
      {"ctrt", S::Scalar, N::Int, 1, 0.0},
      {"calbspeed", S::Scalar, N::Int, 1, 10.0},
      {"calrefspeed", S::Scalar, N::Int, 1, 10.0},
      {"bpz", S::Scalar, N::Int, 1, 0.0},
      {"joywindow", S::AxisOrScalar, N::Int, 1, 0.0},
      {"oszidatasize", S::Scalar, N::Int, 1, 512.0},
      {"oszipretrigdata", S::Scalar, N::Int, 1, 0.0},
      {"osziprescale", S::Scalar, N::Int, 1, 1.0},
      {"xycomp", S::Scalar, N::Int, 1, 0.0},
      {"trigm", S::Scalar, N::Int, 1, 0.0},
      {"trigs", S::Scalar, N::Int, 1, 3.0},
      {"securitystatus", S::Scalar, N::Int, 1, 0.0, true},
      {"securityerror", S::Scalar, N::Int, 1, 0.0, true},
      {"oszistatus", S::Scalar, N::Int, 1, 0.0, true},
      // Switches.
      {"sns", S::Scalar, N::Bool, 1, 0.0},
      {"snsl", S::Scalar, N::Bool, 1, 0.0},
      {"snsm", S::Scalar, N::Bool, 1, 0.0},
      {"poscon", S::Scalar, N::Bool, 1, 0.0},
      {"mtpatch", S::Scalar, N::Bool, 1, 0.0},
      {"joyfilter", S::Scalar, N::Bool, 1, 0.0},
      {"stoppol", S::Scalar, N::Bool, 1, 0.0},
      {"joychangeaxis", S::Scalar, N::Bool, 1, 0.0},
      {"pot", S::Scalar, N::Bool, 1, 0.0},
      {"trig", S::Scalar, N::Int, 1, 0.0},  // 0 off, 1 on, 2 extended
      {"ctrfm", S::Scalar, N::Bool, 1, 0.0},
      {"oszienable", S::Scalar, N::Bool, 1, 0.0},
      {"cts", S::Scalar, N::Bool, 1, 0.0},
      // Single floats.
      {"trigd", S::Scalar, N::Float, 1, 1.0},
      {"bpztf", S::Scalar, N::Float, 1, 1.0},
      // Indexed floats ("!kw n v" / "?kw n").
      {"joyspeed", S::Indexed, N::Float, 8, 0.0, false, false, 0},
      {"vlevel", S::Indexed, N::Float, 8, 0.0, false, false, 1},
      // The controller's parameter tree. Per axis: axis, motor and its
      // brake, temperature sensor and peak current supervision.
      {"posmode", S::Vector, N::Int, 1, 0.0},
      {"motorautokommcurrent", S::Vector, N::Float, 1, 0.0},
      {"motorautokommdelay", S::Vector, N::Int, 1, 0.0},
      {"motorautokommspeedscale", S::Vector, N::Float, 1, 1.0},
      {"motorinductivity", S::Vector, N::Int, 1, 0.0},
      {"motorsaturationstart", S::Vector, N::Int, 1, 0.0},
      {"motorsaturationend", S::Vector, N::Int, 1, 0.0},
      {"motorsaturationinductivity", S::Vector, N::Int, 1, 0.0},
      {"motoremf", S::Vector, N::Float, 1, 0.0},
      {"motorforce", S::Vector, N::Float, 1, 0.0},
      {"motorforceconstant", S::Vector, N::Float, 1, 0.0},
      {"motormoment", S::Vector, N::Float, 1, 0.0},
      {"motormomentconstant", S::Vector, N::Float, 1, 0.0},
      {"motorforcerweight", S::Vector, N::Float, 1, 0.0},
      {"motorload", S::Vector, N::Float, 1, 0.0},
      {"motormomentofinertia", S::Vector, N::Float, 1, 0.0},
      {"motorpolescale", S::Vector, N::Float, 1, 0.0},
      {"motorpolepairs", S::Vector, N::Int, 1, 50.0},
      {"motorpolepairres", S::Vector, N::Int, 1, 500.0},
      {"motorcommutateangle", S::Vector, N::Int, 1, 0.0},
      {"motorbrake", S::Vector, N::Int, 1, 0.0},
      {"motorbrakeswitchondelay", S::Vector, N::Int, 1, 0.0},
      {"motorbrakeswitchoffdelay", S::Vector, N::Int, 1, 0.0},
      {"motortempsensor", S::Vector, N::Bool, 1, 0.0},
      {"motortempsensorminimum", S::Vector, N::Int, 1, 0.0},
      {"motortempsensormaximum", S::Vector, N::Int, 1, 0.0},
      {"motorisquaretcheck", S::Vector, N::Bool, 1, 0.0},
      {"motorpeakcurrent", S::Vector, N::Float, 1, 3.0},
      {"motorpeakcurrenttime", S::Vector, N::Int, 1, 100.0},
      {"motortemptimeconstant", S::Vector, N::Float, 1, 0.0},
      // Encoders: kind codes (0: none), interfaces, directions and scales of
      // the position, commutation and second encoder.
      {"enctype", S::Vector, N::Int, 1, 0.0},
      {"enctoaxis", S::Vector, N::Int, 1, 0.0},
      {"encdir", S::Vector, N::Bool, 1, 0.0},
      {"encrefpol", S::Vector, N::Int, 1, 0.0},
      {"encpolepairs", S::Vector, N::Int, 1, 0.0},
      {"komm_enctype", S::Vector, N::Int, 1, 0.0},
      {"kommmode", S::Vector, N::Bool, 1, 0.0},
      {"kommenctoaxis", S::Vector, N::Int, 1, 0.0},
      {"kommencdir", S::Vector, N::Bool, 1, 0.0},
      {"kommencpolepairs", S::Vector, N::Int, 1, 0.0},
      {"enctworefdeviation", S::Vector, N::Float, 1, 0.0},
      {"enctwotoaxis", S::Vector, N::Int, 1, 0.0},
      {"enctwodir", S::Vector, N::Bool, 1, 0.0},
      {"encemphasismode", S::Vector, N::Int, 1, 0.0},
      {"enctwoemphasis", S::Vector, N::Int, 1, 0.0},
      {.kw = "encdependency", .shape = S::Vector, .num = N::Text, .width = 1, .init = 0.0,
       .choices = &AxisLetterItems()},
      {"enctwoemphasispos", S::AxisGroup, N::Float, 2, 0.0},
      // Regulators; the reset and lead times are the controller's own results.
      {"speedfeedforward", S::Vector, N::Int, 1, 0.0},
      {"accelfeedforward", S::Vector, N::Int, 1, 0.0},
      {"jerkfeedforward", S::Vector, N::Int, 1, 0.0},
      {"accelfeedforwardoutpass", S::Vector, N::Int, 1, 0.0},
      {"posconenable", S::Vector, N::Int, 1, 0.0},
      {"posconkp", S::Vector, N::Float, 1, 0.0},
      {"posconki", S::Vector, N::Int, 1, 0.0},
      {"posconoutpass", S::Vector, N::Int, 1, 0.0},
      {"posconnominalspeed", S::Vector, N::Float, 1, 0.0},
      {"posconadaptiveki", S::Vector, N::Int, 1, 0.0},
      {"posconadaptivekp", S::Vector, N::Int, 1, 0.0},
      {"posconadaptiveoutpass", S::Vector, N::Int, 1, 0.0},
      {"posconadaptivespeed", S::Vector, N::Float, 1, 0.0},
      {"speedconpidenable", S::Vector, N::Bool, 1, 0.0},
      {"speedconkp", S::Vector, N::Int, 1, 0.0},
      {"speedconki", S::Vector, N::Int, 1, 0.0},
      {"speedconkd", S::Vector, N::Int, 1, 0.0},
      {"speedconoutpass", S::Vector, N::Int, 1, 0.0},
      {"actspeedfilterconst", S::Vector, N::Int, 1, 0.0},
      {"speedconbandstopfrequency", S::Vector, N::Int, 1, 0.0},
      {"speedconbandstoprange", S::Vector, N::Int, 1, 0.0},
      {"speedcontn", S::Vector, N::Float, 1, 12.5, true},
      {"speedcontv", S::Vector, N::Float, 1, 0.5, true},
      {"curconbandwidth", S::Vector, N::Int, 1, 0.0},
      {"curcondamping", S::Vector, N::Int, 1, 0.0},
      {"curconki", S::Vector, N::Int, 1, 0.0},
      {"curconkp", S::Vector, N::Int, 1, 0.0},
      {"actaccelfilterconst", S::Vector, N::Int, 1, 0.0},
      // Calibration, limits, speed limits, supervision, modulo and the
      // external load (grams).
      {"csoffset", S::Vector, N::Float, 1, 0.0},
      {"calibrmoffsetswact", S::Vector, N::Bool, 1, 1.0},
      {"setlimit", S::Vector, N::Bool, 1, 0.0},
      {"haltsignalvel", S::Vector, N::Float, 1, 0.0},
      {"thresholdsignalvel", S::Vector, N::Float, 1, 0.0},
      {"monitoringvelfilter", S::Vector, N::Int, 1, 0.0},
      {"deviationcheck", S::Vector, N::Bool, 1, 0.0},
      {"deviationrange", S::Vector, N::Float, 1, 0.0},
      {"deviationtime", S::Vector, N::Float, 1, 0.0},
      {"poswindowcheck", S::Vector, N::Bool, 1, 0.0},
      {"poswindowrange", S::Vector, N::Float, 1, 0.0},
      {"poswindowtime", S::Vector, N::Int, 1, 0.0},
      {"poswindowtimeout", S::Vector, N::Int, 1, 0.0},
      {"modulo", S::Vector, N::Bool, 1, 0.0},
      {"modulomode", S::Vector, N::Int, 1, 0.0},
      {"minextload", S::Vector, N::Int, 1, 0.0},
      {"maxextload", S::Vector, N::Int, 1, 0.0},
      // Joystick, jog keys, trackball and TVR input.
      {"joyoutpass", S::Vector, N::Int, 1, 0.0},
      {"joyredcur", S::Vector, N::Bool, 1, 0.0},
      {"joytoaxis", S::Vector, N::Int, 1, 0.0},
      {"tippenable", S::Vector, N::Bool, 1, 0.0},
      {"tippdir", S::Vector, N::Bool, 1, 0.0},
      {"tippvel", S::Vector, N::Float, 1, 0.0},
      {"tippoutpass", S::Vector, N::Int, 1, 0.0},
      {"tippredcur", S::Vector, N::Bool, 1, 0.0},
      {"tbenable", S::Vector, N::Bool, 1, 0.0},
      {"tbdir", S::Vector, N::Bool, 1, 0.0},
      {"tbvel", S::Vector, N::Float, 1, 0.0},
      {"tboutpass", S::Vector, N::Int, 1, 0.0},
      {"tbredcur", S::Vector, N::Bool, 1, 0.0},
      {"tbtoaxis", S::Vector, N::Int, 1, 0.0},
      {"tvrm", S::Vector, N::Int, 1, 0.0},
      {"tvrtoaxis", S::Vector, N::Int, 1, 0.0},
      // The whole controller: snapshot source and axis map by axis letter
      // (the map starts as axis i on i), the triggers (the second one with
      // "_two"), analogue presets ("c n"), digital output signals and their
      // inversion by signal number, room kinematics and hardware.
      {"snssource", S::Vector, N::Int, 1, 0.0},
      // The hardware's map has all four slots whatever the axis count.
      {.kw = "axismap", .shape = S::Vector, .num = N::Int, .width = 1, .init = 0.0, .allowFour = true,
       .choices = &AxisNumberItems(), .initByAxis = true},
      {"trigsource", S::Scalar, N::Int, 1, 0.0},
      {"trigh", S::Scalar, N::Float, 1, 0.25},
      {"trig_two", S::Scalar, N::Int, 1, 0.0},
      {"trigs_two", S::Scalar, N::Int, 1, 3.0},
      {"trigd_two", S::Scalar, N::Float, 1, 1.0},
      {"trigm_two", S::Scalar, N::Int, 1, 0.0},
      {"trigsource_two", S::Scalar, N::Int, 1, 0.0},
      {"trigh_two", S::Scalar, N::Float, 1, 0.25},
      {"anaoutpreset", S::Channel, N::Int, 2, 0.0},
      {.kw = "digoutlinktosignal", .shape = S::Indexed, .num = N::Int, .width = 32, .init = 0.0,
       .choices = &OutputSignalValues()},
      {"invertdigoutsignal", S::Indexed, N::Int, 205, 0.0, false, false, 1},
      {"roomacceljerk", S::Scalar, N::Float, 1, 1000.0},
      {"roomdeceljerk", S::Scalar, N::Float, 1, 1000.0},
      {"roomaccel", S::Scalar, N::Float, 1, 1000.0},
      {"roomdecel", S::Scalar, N::Float, 1, 1000.0},
      {"roomvel", S::Scalar, N::Float, 1, 1000.0},
      {"roomstopjerk", S::Scalar, N::Float, 1, 1000.0},
      {"roomstopdecel", S::Scalar, N::Float, 1, 1000.0},
      {"eqepconfig", S::Scalar, N::Int, 1, 0.0},
      {"manmodepreselection", S::Scalar, N::Int, 1, 0.0},
      {"stopmode", S::Scalar, N::Int, 1, 0.0},
      {"stopswitchoffdelay", S::Scalar, N::Int, 1, 0.0},
  };
  // Callers get the same static vector every time. This is what makes the &d pointers in params_
  // lasting.
  return defs;
}
// Rebuilds every parameter from the table and drops any values set before. The number of stored
// values depends only on the shape and width, never on axes_, so a change of axis count needs no
// resize.
void EmuController::ResetParams() {
  params_.clear();
  for (const auto& d : ParamDefs()) {
    // The default for shapes not listed below. Every listed case assigns n explicitly.
    std::size_t n = 1;
    switch (d.shape) {
      // Four slots whatever axes_ is. Replies later cut the list to axes_ values, and allowFour
      // lets all four be addressed.
      case Shape::Vector: n = 4; break;
      // One slot per axis, even when the parameter is used in its single-value form. Setting it
      // without a letter fills all four slots.
      case Shape::AxisOrScalar: n = 4; break;
      // The axes' groups are laid out one after another. lim, with width 2, gets 8 values, and
      // axis index 2 owns slots 4 and 5.
      case Shape::AxisGroup: n = 4 * static_cast<std::size_t>(d.width); break;
      case Shape::Scalar: n = 1; break;
      // One slot per index, starting at slot 0 for the lowest index. invertdigoutsignal gets 205
      // slots and joyspeed gets 8.
      case Shape::Indexed: n = static_cast<std::size_t>(d.width); break;
      case Shape::Channel: n = static_cast<std::size_t>(d.width); break;
    }
    // Every slot starts at the table's start value; initByAxis below then overrides it.
    Param p{&d, std::vector<double>(n, d.init)};
    // The slots get 1, 2, 3, 4, so axismap starts as axis i on i, counted from 1. These are the
    // same texts AxisNumberItems accepts.
    if (d.initByAxis) {
      for (std::size_t i = 0; i < n; ++i) p.values[i] = static_cast<double>(i + 1);
    }
    // Keyed by keyword, so a keyword listed twice in the table would keep only its later entry.
    params_[d.kw] = std::move(p);
  }
  // Travel limits: the whole range until a range measurement sets them.
  auto& lim = params_["lim"].values;
  // Each axis gets the pair (0, config_.travel) in slots 2i and 2i+1. This relies on lim being an
  // AxisGroup of width 2, so that it has the 8 slots written here; a different width would write
  // outside the pairs.
  for (int i = 0; i < 4; ++i) {
    lim[2 * i] = 0.0;
    lim[2 * i + 1] = config_.travel;
  }
}

// ---------------------------------------------------------------------------
// Generic forms

int EmuController::AxisOfLetter(std::string_view word, int& axis, bool anySlot) const {
  // The word must be exactly one character, matched without regard to case. A longer word or an
  // unknown letter counts as a parameter count error, not a range error.
  if (word.size() != 1) return kErrParamCount;
  const auto idx = kAxisLetters.find(static_cast<char>(std::tolower(static_cast<unsigned char>(word[0]))));
  if (idx == std::string_view::npos) return kErrParamCount;
  // Without anySlot, a letter whose position is axes_ or higher gives kErrAxis. With it, all four
  // slots are reachable, which is how allowFour parameters address hardware slots past the axis
  // count. axis is written only on success.
  if (!anySlot && static_cast<int>(idx) >= axes_) return kErrAxis;
  axis = static_cast<int>(idx);
  return 0;
}

// Parses word according to the parameter's number kind and writes target only when the value is
// accepted. Callers can therefore pass a live slot and be sure it is untouched on error. Every
// rejected value returns kErrRange.
int EmuController::StoreValue(const ParamDef& def, std::string_view word, double& target) const {
  switch (def.num) {
    case Num::Float: {
      // Any text ParseDouble accepts is stored as is; no bounds apply to floats.
      auto v = ParseDouble(word);
      if (!v) return kErrRange;
      target = *v;
      return 0;
    }
    case Num::Text: {
      // Text values match the choices without regard to case and store the matching index. With
      // {"x","y","z","a"}, "A" is stored as 3.
      const std::string lower = ToLower(word);
      for (std::size_t i = 0; i < def.choices->size(); ++i) {
        if (ToLower((*def.choices)[i]) == lower) {
          target = static_cast<double>(i);
          return 0;
        }
      }
      return kErrRange;
    }
    case Num::Int:
    case Num::Bool:
      break;
  }
  // Int and Bool share this path: the word must parse as an integer that fits in a signed 32-bit
  // value.
  auto v = ParseInt(word);
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return kErrRange;
  // A Bool accepts only 0 or 1; 2 gives kErrRange even though it parses.
  if (def.num == Num::Bool && *v != 0 && *v != 1) return kErrRange;
  // The parsed number is turned back into decimal text and compared exactly with the choices. With
  // OutputSignalValues, 10 passes and 7 fails.
  if (def.choices &&
      std::find(def.choices->begin(), def.choices->end(), std::to_string(*v)) == def.choices->end()) {
    return kErrRange;
  }
  target = static_cast<double>(*v);
  return 0;
}

// The reverse of StoreValue. Floats go through FormatNumber, a Text value's index picks its choice
// text, and Int and Bool values are printed as whole numbers.
std::string EmuController::FormatParamValue(const ParamDef& def, double v) const {
  switch (def.num) {
    case Num::Float: return FormatNumber(v);
    case Num::Text: return (*def.choices)[static_cast<std::size_t>(v)];
    case Num::Int:
    case Num::Bool: break;
  }
  // The cast to long long truncates toward zero. This matters only for values that did not come
  // through StoreValue's integer path.
  return std::to_string(static_cast<long long>(v));
}

// Answers or applies one "?kw"/"!kw" command according to the parameter's shape. Setting a
// read-only parameter or querying a write-only one answers kErrUnknown, just like a keyword that
// does not exist.
int EmuController::HandleParam(Param& p, bool query, const Args& args, std::string& reply) {
  const ParamDef& def = *p.def;
  if (query && def.writeOnly) return kErrUnknown;
  if (!query && def.readOnly) return kErrUnknown;
  auto& values = p.values;
  // Formats count stored values from slot from, separated by single spaces. join(2, 2) gives the
  // third and fourth values.
  auto join = [&](std::size_t from, std::size_t count) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i) {
      if (i) s += ' ';
      s += FormatParamValue(def, values[from + i]);
    }
    return s;
  };
  // A single axis letter as the first argument selects the per-axis form ("!kw x v", "?kw x").
  // Anything else is taken as a value list; only Vector and AxisOrScalar look at this.
  const bool axisForm = !args.empty() && args[0].size() == 1 &&
                        kAxisLetters.find(static_cast<char>(std::tolower(static_cast<unsigned char>(args[0][0])))) !=
                            std::string_view::npos;

  switch (def.shape) {
    case Shape::Vector: {
      if (query) {
        if (args.empty()) {
          // A plain query answers axes_ values, even for allowFour parameters. With two axes,
          // "?vel" gives "10 10" at start.
          reply = join(0, static_cast<std::size_t>(axes_));
          return 0;
        }
        int axis = 0;
        if (args.size() != 1) return kErrParamCount;
        // With a letter, the query answers just that axis. An allowFour parameter may name a slot
        // beyond axes_.
        if (int e = AxisOfLetter(args[0], axis, def.allowFour)) return e;
        reply = join(static_cast<std::size_t>(axis), 1);
        return 0;
      }
      if (axisForm) {
        int axis = 0;
        if (args.size() != 2) return kErrParamCount;
        if (int e = AxisOfLetter(args[0], axis, def.allowFour)) return e;
        // The single value goes straight into the axis slot; StoreValue leaves the slot as it was
        // if the value is rejected.
        return StoreValue(def, args[1], values[static_cast<std::size_t>(axis)]);
      }
      // The list form fills slots from the first axis on and leaves later slots unchanged. With
      // axes_ 2, "!vel 5 6" sets two slots and "!vel 5 6 7" gives kErrParamCount; allowFour raises
      // the limit to 4.
      const std::size_t limit = def.allowFour ? 4 : static_cast<std::size_t>(axes_);
      if (args.empty() || args.size() > limit) return kErrParamCount;
      // The values are parsed into a copy first, so one bad value leaves all axes as they were.
      std::array<double, 4> next{};
      std::copy(values.begin(), values.begin() + 4, next.begin());
      for (std::size_t i = 0; i < args.size(); ++i) {
        if (int e = StoreValue(def, args[i], next[i])) return e;
      }
      // All four slots are written back; the ones no argument reached keep their old values.
      std::copy(next.begin(), next.end(), values.begin());
      return 0;
    }
    case Shape::AxisOrScalar: {
      if (axisForm) {
        int axis = 0;
        // The letter is checked before the argument count, so a bad letter is reported even when
        // the count is also wrong.
        if (int e = AxisOfLetter(args[0], axis)) return e;
        if (args.size() != (query ? 1u : 2u)) return kErrParamCount;
        if (query) {
          reply = join(static_cast<std::size_t>(axis), 1);
          return 0;
        }
        return StoreValue(def, args[1], values[static_cast<std::size_t>(axis)]);
      }
      if (query) {
        if (!args.empty()) return kErrParamCount;
        // Without a letter, the query answers the first slot only, taken as the common value.
        reply = join(0, 1);
        return 0;
      }
      if (args.size() != 1) return kErrParamCount;
      double v = 0.0;
      if (int e = StoreValue(def, args[0], v)) return e;
      // A value without a letter goes to all four slots at once.
      std::fill(values.begin(), values.end(), v);
      return 0;
    }
    // Both forms need an axis letter first. For lim, "!lim y 0 50" names axis index 1, base 2, and
    // writes slots 2 and 3; "?lim y" answers those two.
    case Shape::AxisGroup: {
      const auto w = static_cast<std::size_t>(def.width);
      if (args.empty()) return kErrParamCount;
      int axis = 0;
      if (int e = AxisOfLetter(args[0], axis)) return e;
      const std::size_t base = static_cast<std::size_t>(axis) * w;
      if (query) {
        if (args.size() != 1) return kErrParamCount;
        reply = join(base, w);
        return 0;
      }
      // A set must carry exactly width values after the letter: two for lim, three for swact.
      if (args.size() != 1 + w) return kErrParamCount;
      // The axis's group is staged in a copy so that a bad value leaves the whole group unchanged.
      std::vector<double> next(values.begin() + static_cast<std::ptrdiff_t>(base),
                               values.begin() + static_cast<std::ptrdiff_t>(base + w));
      for (std::size_t i = 0; i < w; ++i) {
        if (int e = StoreValue(def, args[1 + i], next[i])) return e;
      }
      std::copy(next.begin(), next.end(), values.begin() + static_cast<std::ptrdiff_t>(base));
      return 0;
    }
    case Shape::Scalar: {
      if (query) {
        if (!args.empty()) return kErrParamCount;
        reply = join(0, 1);
        return 0;
      }
      if (args.size() != 1) return kErrParamCount;
      // A scalar set writes slot 0 directly; a rejected value leaves it unchanged.
      return StoreValue(def, args[0], values[0]);
    }
    case Shape::Channel: {
      // Channel parameters take a literal "c" (any case) before the index. "!anaoutpreset c n v"
      // is then handled exactly like the indexed form.
      if (args.empty() || ToLower(args[0]) != "c") return kErrParamCount;
      return HandleIndexed(p, query, Args(args.begin() + 1, args.end()), reply);
    }
    case Shape::Indexed:
      return HandleIndexed(p, query, args, reply);
  }
  // Reached only if shape holds a value none of the cases above covers.
  return kErrUnknown;
}

// "?kw n" / "!kw n v" with n from `first` to `first` + `width` - 1.
int EmuController::HandleIndexed(Param& p, bool query, const Args& args, std::string& reply) {
  // Maps index n to slot n - first. The index is checked before the argument count, so "?kw 99 1"
  // with index 99 out of range reports kErrRange.
  const ParamDef& def = *p.def;
  if (args.empty()) return kErrParamCount;
  auto idx = ParseInt(args[0]);
  // With first 1 and width 8, indices 1 to 8 are accepted and 8 uses slot 7; 0 and 9 give
  // kErrRange.
  if (!idx || *idx < def.first || *idx >= def.first + def.width) return kErrRange;
  const auto slot = static_cast<std::size_t>(*idx - def.first);
  if (query) {
    if (args.size() != 1) return kErrParamCount;
    reply = FormatParamValue(def, p.values[slot]);
    return 0;
  }
  if (args.size() != 2) return kErrParamCount;
  return StoreValue(def, args[1], p.values[slot]);
}

}  // namespace ortax::emu
