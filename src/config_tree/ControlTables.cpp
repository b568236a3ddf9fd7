/*
 * Builds, once, the set of tables that describe every node class of the controller tree, and
 * checks that set for internal consistency. Each table lists rows: an entry's name, kind,
 * controller keyword, validation level 0 to 2, combo items, bounds, default and condition bits
 * that say on which controller or axis kind the row exists. The small builders C, CE, B, BE, I,
 * IN, F, S and N fill rows, Node wraps them into a table, and MakeTables assembles the whole list.
 * ControlNodeTables caches that list, FindNodeTable looks a table up by id, and CheckNodeTable and
 * CheckControlTables return readable fault texts, with an empty list meaning the tables agree with
 * the rules.
 */
#include "config_tree/ControlTables.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "settings/Numbers.h"

namespace ortax {

namespace {

using TItems = std::vector<std::string>;
using TRange = std::vector<double>;
using K = TRowKind;

// Plain combo row: `index` is the item selected at start, and `when` is a mask of condition bits,
// where 0 means the row exists everywhere.
TTableRow C(std::string name, std::string kw, int level, TItems items, int index = 0, uint32_t when = 0) {
  TTableRow r;
  r.Name = std::move(name);
  r.Kind = K::Combo;
  r.Keyword = std::move(kw);
  r.Level = level;
  r.Items = std::move(items);
  r.Index = index;
  r.When = when;
  return r;
}
// Event combo: it is built through C with start index 0, then retyped. `activating` is the item
// index that acts as the activator, and the checker demands it lies inside the items.
TTableRow CE(std::string name, std::string kw, int level, TItems items, int activating, uint32_t when = 0) {
  TTableRow r = C(std::move(name), std::move(kw), level, std::move(items), 0, when);
  r.Kind = K::ComboEvent;
  r.Activating = activating;
  return r;
}
// Bool row over the items "false" and "true": the start index is 1 only when `def` is exactly
// "true", otherwise 0. The default text is kept, and the checker accepts only "true", "false" or
// empty.
TTableRow B(std::string name, std::string kw, int level, uint32_t when = 0, std::string def = {}) {
  TTableRow r = C(std::move(name), std::move(kw), level, {"false", "true"}, def == "true" ? 1 : 0, when);
  r.Kind = K::Bool;
  r.Default = std::move(def);
  return r;
}
// Bool event row. `items` may be replaced by other pairs, as with {"PI", "PID"}, but the checker
// still demands exactly two items.
TTableRow BE(std::string name, std::string kw, int level, TItems items = {"false", "true"}, uint32_t when = 0) {
  TTableRow r = C(std::move(name), std::move(kw), level, std::move(items), 0, when);
  r.Kind = K::BoolEvent;
  return r;
}
// Shared builder of the non-combo kinds: Items stays empty, which the checker requires for every
// row that is no combo.
TTableRow Num(K kind, std::string name, std::string kw, int level, std::string unit, TRange range,
             std::string def, uint32_t when) {
  TTableRow r;
  r.Name = std::move(name);
  r.Kind = kind;
  r.Keyword = std::move(kw);
  r.Level = level;
  r.Unit = std::move(unit);
  r.Range = std::move(range);
  r.Default = std::move(def);
  r.When = when;
  return r;
}
// Integer row. An empty `range` leaves the value unbounded, and a single bound such as {1} is only
// a minimum, because the checker reads Range[1] only when there are two.
TTableRow I(std::string name, std::string kw, int level, std::string unit = {}, TRange range = {},
           std::string def = {}, uint32_t when = 0) {
  return Num(K::Int, std::move(name), std::move(kw), level, std::move(unit), std::move(range), std::move(def), when);
}
// Integer row of kind IntNeg, for bounds that reach below zero such as {-5000, 5000}. It never has
// a default or a condition.
TTableRow IN(std::string name, std::string kw, int level, std::string unit, TRange range) {
  return Num(K::IntNeg, std::move(name), std::move(kw), level, std::move(unit), std::move(range), {}, 0);
}
// Floating-point row with the same optional bounds, default and condition as I.
TTableRow F(std::string name, std::string kw, int level, std::string unit = {}, TRange range = {},
           std::string def = {}, uint32_t when = 0) {
  return Num(K::Float, std::move(name), std::move(kw), level, std::move(unit), std::move(range), std::move(def), when);
}
// StringUnit row carrying only a name, keyword and level: no unit, bounds, default or condition.
TTableRow S(std::string name, std::string kw, int level) {
  return Num(K::StringUnit, std::move(name), std::move(kw), level, {}, {}, {}, 0);
}
// Child-node row: Name holds the id of another table, and the checker reports it when no table has
// that id. `when` restricts where the child exists.
TTableRow N(std::string id, uint32_t when = 0) {
  TTableRow r;
  r.Name = std::move(id);
  r.Kind = K::Node;
  r.When = when;
  return r;
}
// Adds condition bits to a row while keeping the ones it already has, for example kLinear from F
// plus kDisabledDC.
TTableRow With(TTableRow r, uint32_t when) {
  r.When |= when;
  return r;
}
// Retypes a finished row, so a row built as Int can become an IntCombo once its items are filled
// in.
TTableRow As(TTableRow r, K kind) {
  r.Kind = kind;
  return r;
}

// Assembles one table. `Id` is what N rows and FindNodeTable look for, while `cls` may be shared
// by two tables with different ids, as with TFeedforward and TKinematicRestrict. Base defaults to
// Plain, and an empty picture means none.
TNodeTable Node(std::string id, TItems::value_type cls, std::vector<TTableRow> rows, TNodeBase base = TNodeBase::Plain,
               std::string picture = {}) {
  TNodeTable s;
  s.Id = std::move(id);
  s.ClassName = std::move(cls);
  s.Base = base;
  s.Picture = std::move(picture);
  s.Rows = std::move(rows);
  return s;
}

// Encoder kinds for linear axes, four items. The rotary list below has twelve: rotary, linear and
// "rot abtr" variants of the same four signal kinds.
const TItems kEncKindsLinear = {"1Vss linear", "11µA linear", "MR-Pegel linear", "TTL linear"};
const TItems kEncKindsRotary = {"1Vss rotativ", "11µA rotativ", "MR-Pegel rotativ", "TTL rotativ",
                                "1Vss linear",  "11µA linear",  "MR-Pegel linear",  "TTL linear",
                                "1Vss rot abtr", "11µA rot abtr", "MR-Pegel rot abtr", "TTL rot abtr"};
// Commutation encoder kinds: only the eight rotary and "rot abtr" kinds, with no linear ones.
const TItems kKommEncKinds = {"1Vss rotativ",  "11µA rotativ",  "MR-Pegel rotativ",  "TTL rotativ",
                              "1Vss rot abtr", "11µA rot abtr", "MR-Pegel rot abtr", "TTL rot abtr"};
// The two orders of the same pair decide the start value, because C starts at index 0: kHighLow
// starts at "High-active" and kLowHigh at "Low-active".
const TItems kHighLow = {"High-active", "Low-active"};
const TItems kLowHigh = {"Low-active", "High-active"};

// Rows shared by both trigger tables; only the items of "Activate" differ between them. No row has
// a keyword. Triggersource and the hysteresis exist only under kAxisRoot, while the distance has
// no condition.
std::vector<TTableRow> TriggerRows(TItems activate) {
  TTableRow distance = F("TrigDistance", "", 0, "mm", {0.0001, 1000}, "1");
  TTableRow hysteresis = F("TriggerHysterese", "", 0, "mm", {0, 1000}, "0.25", kAxisRoot);
  return {C("Activate", "", 0, std::move(activate)),
          C("axis", "", 0, {"x", "y", "z", "a"}),
          I("signalLength", "", 0, "µs", {3, 1000000}, "3"),
          C("Triggersource", "", 0, {"Sollposition", "Geberwerte"}, 0, kAxisRoot),
          distance,
          hysteresis,
          C("Polarity", "", 0, kHighLow),
          C("Direction", "", 0, {"pos dir", "both dir", "neg dir"}),
          C("SpecialFunct", "", 0, {"no spec. fct", "1. Pulse after half", "use extern"}),
          I("Trigmode", "", 0, {}, {0, 255})};
}

// The 48- and 32-signal lists of the digital outputs.
void SignalList(int inputs24, TItems& texts, TItems& values) {
  // The first ten signals carry fixed codes 0 to 6 and 10 to 12, so texts and values must stay in
  // step index by index.
  texts = {"Keine Signalzuordnung / digitaler Ausgang",
           "Stillstandsmeldung",
           "Stopp-Aktiv-Meldung",
           "Zielfenstermeldung",
           "Mindestens eine Endstufe eingeschaltet",
           "Manueller Modus aktiv",
           "Geschwindigkeitsschwellwert unterschritten",
           "Manueller Modus der X-Achse aktiv",
           "Manueller Modus der Y-Achse aktiv",
           "Manueller Modus der Z-Achse aktiv"};
  values = {"0", "1", "2", "3", "4", "5", "6", "10", "11", "12"};
  // 24 V inputs get codes 100 + k: with inputs24 = 32 that gives codes 100 to 131. Ten fixed
  // signals plus 32 plus the six TTL inputs make the 48 entries.
  for (int k = 0; k < inputs24; ++k) {
    texts.push_back("Digitaler Eingang " + std::to_string(k) + " (24V)");
    values.push_back(std::to_string(100 + k));
  }
  // Six TTL inputs always follow, with codes 200 to 205. With inputs24 = 16 the list is 10 + 16 +
  // 6 = 32 entries long.
  for (int k = 0; k < 6; ++k) {
    texts.push_back("Digitaler Eingang " + std::to_string(k) + " (TTL-Pegel)");
    values.push_back(std::to_string(200 + k));
  }
}

// Builds every table in a fixed order. The order matters only for the regulator block, whose
// tables must be pushed contiguously after firstRegulator. Child nodes are linked by id, not by
// position.
std::vector<TNodeTable> MakeTables() {
  using enum TNodeBase;
  // One shared item list: each row built from it takes its own copy through C's by-value
  // parameter.
  const TItems& ifaces = EncoderInterfaceItems();
  std::vector<TNodeTable> t;

  // ---- root ----
  {
    // Start index 9 selects "VantikPCIe". Index 10, "VantikPCIe Enhanced", is the tree asked for
    // by requesting 10.
    TTableRow strg = C("StrgType", "", 0,
                      {"None", "NDR", "Vantik", "VantikPC", "Ferro", "Servo", "Vantik44", "VantikPCI", "VantikPP",
                       "VantikPCIe", "VantikPCIe Enhanced"},
                      9);
    // The kind is set after C, because the builders only produce the generic combo kinds.
    strg.Kind = K::StrgTypeCombo;
    // Root rows: AxisCount is read-only. The remaining rows are children, each resolved by id
    // against the tables pushed below.
    t.push_back(Node("TVK_ControlTree", "TVK_ControlTree",
                     {strg, C("AxisCount", "", 0, {"1", "2", "3", "4"}, 0, kReadOnly),
                      C("StepperControler", "poscon", 0, {"inactive", "active"}), N("TSnapShot"), N("TTrigger"),
                      N("TTriggerTwo"), N("TAnaOut"), N("TDigOut"), N("TKinematicRestrictRoom"), N("THWConfig")},
                     Plain, "Steuerungstyp.JPG"));
  }

  // ---- axis ----
  {
    // The axis kind rows are read-only with their own kind AxisKindCombo; "Linear/Rotativ" is
    // additionally marked kDisabledDC.
    TTableRow linrot = C("Linear/Rotativ", "", 0, {"Linear", "Rotativ"}, 0, kReadOnly | kDisabledDC);
    linrot.Kind = K::AxisKindCombo;
    TTableRow servostep = C("Servo/Stepper", "", 0, {"Servo", "Stepper", "DC-Servo"}, 0, kReadOnly);
    servostep.Kind = K::AxisKindCombo;
    // Power stage row of kind SafeCombo whose Default "0" corresponds to its first item "Aus".
    TTableRow pa = C("powerAmplifier", "pa", 0, {"Aus", "Ein", "Ein mit Wiederanlauf"});
    pa.Kind = K::SafeCombo;
    pa.Default = "0";
    // The event row "active" with keyword "axis" heads the axis table.
    TTableRow active = BE("active", "axis", 0);
    // The motor row is filled by hand with kind Motor and no keyword or items. Because it is not
    // of kind Node, the checker never looks up a table called TMotor for it and treats it as a
    // plain non-combo row.
    TTableRow motor;
    motor.Name = "TMotor";
    motor.Kind = K::Motor;
    // Children that carry condition bits exist only on matching axes: a second encoder only with
    // kEnhanced and kServo, a commutation encoder only with kPCIe and kServo, and an external load
    // only with kPP.
    t.push_back(Node("TAxis", "TAxis",
                     {active,
                      linrot,
                      servostep,
                      With(I("Phasen", "", 0, {}, {1, 1000}), kDisabledDC),
                      C("Dimension", "dim", 2, {"Microsteps", "µm", "mm", "Deg (360°)", "Revolutions", "nm"}),
                      C("Sollposition-Handling", "posmode", 0, {"Sollposition nullen", "Sollposition erhalten"}, 0,
                        kStepper),
                      F("Spindelsteigung", "pitch", 2, " mm", {0.001, 10000}),
                      I("GearFactorZaehler", "gearnumerator", 2, {}, {0.001, 2147483647}),
                      I("GearFactorNenner", "geardenominator", 2, {}, {0.001, 2147483647}),
                      pa,
                      B("DirChange", "axisdir", 2),
                      I("Current reduction to", "reduction", 0, "%", {0, 100}, "50", kPCIe | kStepper),
                      I("Current red. delay", "curdelay", 0, "ms", {100, 10000}, "100", kPCIe | kStepper),
                      motor,
                      N("TControlers"),
                      N("TEncoder"),
                      N("TEncoderTwo", kEnhanced | kServo),
                      N("TKommEncoder", kPCIe | kServo),
                      N("TCalibSetting"),
                      N("TKinematicRestrict"),
                      N("TSpeedLimits"),
                      N("TSoftlim"),
                      N("TManualControl"),
                      N("TTVR_IN"),
                      N("TContouringErrorSupervision"),
                      N("TPosWindowSupervision"),
                      N("TModulo"),
                      N("TExtLoad", kPP),
                      N("TExtendedOutputsUsedForAxis", kEnhanced)}));
  }

  // ---- motor ----
  {
    // Combined masks: each motor row below exists only where both its axis kind and its controller
    // family match.
    const uint32_t kLinPP = kLinear | kPP, kRotPP = kRotary | kPP;
    const uint32_t kLinPCIe = kLinear | kPCIe, kRotPCIe = kRotary | kPCIe;
    const uint32_t kKomm = kServo | kNotDC;
    // Built as Int and retyped to IntCombo, so every item must parse as an int32. The row keeps an
    // empty range, because the checker rejects bounds on combos.
    TTableRow polepairs = As(I("StepsPerPolePair", "motorpolepairres", 2), K::IntCombo);
    polepairs.Items = {"500", "1000", "2000", "32768"};
    // Several names appear twice, for example EMK and Traegheitsmoment. The checker accepts this
    // only because the two copies have different condition bits, such as kLinPP against kRotPP.
    t.push_back(Node(
        "TMotor", "TMotor",
        {F("NennStrom", "motorcurrent", 1, "A", {0.001, 50}),
         F("Autokommutierungsstrom", "motorautokommcurrent", 1, "A", {0.001, 50}, {}, kKomm),
         I("Autokommutierungsverzoegerung", "motorautokommdelay", 1, "ms", {0, 5000}, {}, kKomm),
         F("Autokommutierungsgeschwindigkeit", "motorautokommspeedscale", 1, {}, {0.01, 100}, "1.0", kKomm),
         I("Induktivitaet", "motorinductivity", 0, "µH", {}, {}, kPP),
         I("Saettigungsbeginn", "motorsaturationstart", 0, "%", {}, {}, kPP),
         I("Saettigungsende", "motorsaturationend", 0, "%", {}, {}, kPP),
         I("Saettigungsinduktivitaet", "motorsaturationinductivity", 0, "%", {}, {}, kPP),
         C("Felddrehsinn", "motorfielddir", 2, {"positiv", "negativ"}),
         F("EMK", "motoremf", 0, "V/(1m/s)", {}, {}, kLinPP),
         F("EMK", "motoremf", 0, "V/(1000/min)", {}, {}, kRotPP),
         F("Stillstandskraft", "motorstandmoment", 0, "mN", {0}, {}, kLinPP),
         F("Stillstandsmoment", "motorstandforce", 0, "Nm", {}, {}, kRotPP),
         F("MotorNennKraft", "motorforce", 0, "Nm", {0.0001}, {}, kLinPP),
         F("Kraftkonstante", "motorforceconstant", 1, "N/A", {0, 500}, {}, kLinPCIe),
         F("MotorNennMoment", "motormoment", 0, "Nm", {0.0001}, {}, kRotPP),
         F("Drehmomentkonstante", "motormomentconstant", 1, "Nm/A", {0, 50}, {}, kRotPCIe),
         F("Forcergewicht", "motorforcerweight", 0, "g", {0}, {}, kLinPP),
         F("Motorlast", "motorload", 1, "kg", {0, 100}, {}, kLinPCIe),
         F("Traegheitsmoment", "motormomentofinertia", 1, "kg*mm²", {}, {}, kRotPP),
         F("Traegheitsmoment", "motormomentofinertia", 1, "kg*cm²", {0, 100000}, {}, kRotPCIe),
         With(F("Polteilung", "motorpolescale", 2, " mm", {0.0001}, {}, kLinear), kDisabledDC),
         With(I("Polpaarzahl", "motorpolepairs", 2, {}, {1, 1000}, {}, kRotary), kDisabledDC),
         polepairs,
         F("Maximalgeschwindigkeit", "motormaxvel", 2, "mm/s", {1}, {}, kLinear),
         F("Maximaldrehzahl", "motormaxvel", 2, "1/min", {1}, {}, kRotary),
         I("Kommutierungswinkel", "motorcommutateangle", 0, "°", {-65535, 65535}, {}, kPP),
         B("Autokommutierung", "needautokomm", 0, kPP),
         N("TBremse"),
         N("TTemperatursensor"),
         N("TSQRCheck", kServo),
         N("TISqrT", kPCIe)}));
  }
  {
    // Brake usage is the activator, with activating index 1 ("used").
    TTableRow usage = CE("usage", "motorbrake", 2, {"not used", "used", "used as vcc", "used as digital output"}, 1);
    // Switching table: the switch rules set just after the push decide which of its rows are
    // enabled.
    t.push_back(Node("TBremse", "TBremse",
                     {usage, IN("VerzoegerungEin", "motorbrakeswitchondelay", 2, "ms", {-5000, 5000}),
                      IN("VerzoegerungAus", "motorbrakeswitchoffdelay", 2, "ms", {-5000, 5000})},
                     Switching));
    // Both brake delays list only 1 in EnabledFor. An empty list would be reported as never
    // enabling.
    t.back().Switches = {{"VerzoegerungEin", {1}}, {"VerzoegerungAus", {1}}};
  }
  // Activating table: the BE row "active" is its event row.
  t.push_back(Node("TTemperatursensor", "TTemperatursensor",
                   {BE("active", "motortempsensor", 2),
                    I("minimum resistance", "motortempsensorminimum", 2, "Ohm", {0, 17000}),
                    I("maximum resistance", "motortempsensormaximum", 2, "Ohm", {0, 17000})},
                   Activating));
  // The parent motor table adds TSQRCheck only under kServo and TISqrT only under kPCIe.
  t.push_back(Node("TSQRCheck", "TSQRCheck",
                   {BE("active", "motorisquaretcheck", 0), F("SpitzenStrom", "motorpeakcurrent", 1, "A", {0.001, 100}),
                    I("SpitzenStromDauer", "motorpeakcurrenttime", 1, "ms", {0, 10000})}));
  t.push_back(Node("TISqrT", "TISqrT",
                   {F("Impulsstrom", "motorpeakcurrent", 1, "%", {0.01, 500}),
                    I("Impulsstromzeit", "motorpeakcurrenttime", 1, "ms", {100, 10000}),
                    F("ThermischeZeitkonst", "motortemptimeconstant", 0, "s")}));

  // ---- encoders ----
  t.push_back(Node("TEncoder", "TEncoder",
                   {BE("vorhanden", "", 0), C("EncoderKind", "", 0, kEncKindsLinear, 0, kLinear),
                    C("EncoderKind", "", 0, kEncKindsRotary, 0, kRotary), C("EncoderInterface", "enctoaxis", 2, ifaces),
                    B("Richtungsumkehr", "encdir", 2), B("Referenzmarke", "encref", 0),
                    C("Referenzmarkenpolaritaet", "encrefpol", 0, {"negativer Impuls", "positiver Impuls"}),
                    F("Polteilung", "encperiod", 2, " mm"), I("Polpaarzahl", "encpolepairs", 2)},
                   Encoder, "rotmot.JPG"));
  {
    // Built as a bool, then retyped to BoolInverse with the items reversed. The start index stays
    // 0, which now points at "true".
    TTableRow komm = B("KommutierungsEncoder", "kommmode", 2);
    komm.Kind = K::BoolInverse;
    komm.Items = {"true", "false"};
    t.push_back(Node("TKommEncoder", "TKommEncoder",
                     {komm, C("EncoderKind", "", 0, kKommEncKinds), C("EncoderInterface", "kommenctoaxis", 2, ifaces),
                      B("Richtungsumkehr", "kommencdir", 2), I("Polpaarzahl", "kommencpolepairs", 2)},
                     Plain, "rotmot.JPG"));
  }
  {
    // Dependent-axis combo retyped to StringCombo. Its four letters follow the same x, y, z, a
    // order used elsewhere.
    TTableRow dep = C("Depending on axis", "encdependency", 2, {"x", "y", "z", "a"});
    dep.Kind = K::StringCombo;
    TNodeTable enc2 = Node("TEncoderTwo", "TEncoderTwo",
                          {F("Reference marks deviation", "enctworefdeviation", 2, " mm"),
                           C("EncoderInterface", "enctwotoaxis", 2, ifaces), B("Richtungsumkehr", "enctwodir", 2),
                           CE("Emphasis mode", "encemphasismode", 2,
                              {"none", "dependence constant", "depending on axis"}, 1),
                           I("Encoder emphasis", "enctwoemphasis", 1, "%", {0, 100}), dep,
                           F("Emphasis pos enc 1", "", 0, " mm"), F("Emphasis pos enc 2", "", 0, " mm")},
                          Switching);
    // Emphasis mode index 1, "dependence constant", enables the emphasis percentage. Index 2,
    // "depending on axis", enables the dependent axis and both emphasis positions.
    enc2.Switches = {{"Encoder emphasis", {1}},
                     {"Depending on axis", {2}},
                     {"Emphasis pos enc 1", {2}},
                     {"Emphasis pos enc 2", {2}}};
    t.push_back(enc2);
  }

  // ---- regulators ----
  const std::string reg = "VANTIK express - Reglerstruktur Servo - Deutsch.jpg";
  const std::string regStepper = "VANTIK express - Reglerstruktur Stepper - Deutsch.jpg";
  // Start of the regulator block. Every table pushed from here up to the loop that sets
  // StepperPicture belongs to it, eight in all.
  const size_t firstRegulator = t.size();
  // The feedforward and current regulator children exist per controller family (kPP or kPCIe);
  // TCurrentRegulator additionally needs kServoOnly.
  t.push_back(Node("TControlers", "TControlers",
                   {N("TFeedforward", kPP), N("TFeedforwardPCIe", kPCIe), N("TLageRegler"), N("TSpeedRegler"),
                    N("TCurRegler", kPP), N("TCurrentRegulator", kPCIe | kServoOnly)},
                   Plain, reg));
  {
    TNodeTable pp = Node("TFeedforward", "TFeedforward",
                        {I("speed feed forward", "speedfeedforward", 1, "%", {0, 500}),
                         I("accel feed forward", "accelfeedforward", 1, "%", {0, 500}),
                         I("jerk  feed forward", "jerkfeedforward", 1, "%", {0, 500})});
    // Only one of both exists per root: the rows of TControlers say which.
    t.push_back(pp);
    // Same class name as the table above but its own id, with wider bounds and a filter time in
    // place of the jerk row.
    t.push_back(Node("TFeedforwardPCIe", "TFeedforward",
                     {I("speed feedforward", "speedfeedforward", 1, "%", {0, 1000}),
                      I("accel feedforward", "accelfeedforward", 1, "%", {0, 1000}),
                      I("accel feedforward out pass", "accelfeedforwardoutpass", 1, "µs", {0, 100000})}));
  }
  // Two "active" rows, one under kStepper and one under kServo. Only the stepper variant has item
  // 2, "adaptive Lageregler enabled", which is the value the switch rules enable the adaptive rows
  // for.
  t.push_back(Node("TLageRegler", "TLageRegler",
                   {CE("active", "posconenable", 1,
                       {"Lageregler disabled", "Lageregler enabled", "adaptiver Lageregler enabled"}, 1, kStepper),
                    CE("active", "posconenable", 1, {"Lageregler disabled", "Lageregler enabled"}, 1, kServo),
                    F("KP", "posconkp", 1, "%", {0, 5000}), I("KI", "posconki", 1, "%", {0, 5000}),
                    I("Output filter time", "posconoutpass", 1, "µs", {0, 500000}),
                    F("Nominal speed", "posconnominalspeed", 1, "mm/s", {0, 1000000}, {}, kStepper),
                    I("KI adaptive", "posconadaptiveki", 1, "%", {0, 5000}, {}, kStepper),
                    I("KP adaptive", "posconadaptivekp", 1, "%", {0, 5000}, {}, kStepper),
                    I("Output filter time adaptive", "posconadaptiveoutpass", 1, "µs", {0, 500000}, {}, kStepper),
                    F("Adaptive speed", "posconadaptivespeed", 1, "mm/s", {0, 1000000}, {}, kStepper)},
                   Switching, reg));
  t.back().Switches = {{"Nominal speed", {2}},
                       {"KI adaptive", {2}},
                       {"KP adaptive", {2}},
                       {"Output filter time adaptive", {2}},
                       {"Adaptive speed", {2}}};
  // The controller type is a bool event whose items are PI and PID, so index 1 (PID) enables KD
  // and Lead Time Tv.
  t.push_back(Node("TSpeedRegler", "TSpeedRegler",
                   {BE("Regler Typ", "speedconpidenable", 1, {"PI", "PID"}), I("KP", "speedconkp", 1, "%", {0, 5000}),
                    I("KI", "speedconki", 1, "%", {0, 5000}), S("Reset Time Tn", "speedcontn", 0),
                    I("KD", "speedconkd", 1, "%", {0, 5000}), S("Lead Time Tv", "speedcontv", 0),
                    I("out filter time konst", "speedconoutpass", 1, "µs", {0, 1000000}),
                    I("Speed filter time konstant", "actspeedfilterconst", 1, "µs", {0, 10000}), N("TBandsperre")},
                   Switching, reg));
  t.back().Switches = {{"KD", {1}}, {"Lead Time Tv", {1}}};
  t.push_back(Node("TBandsperre", "TBandsperre",
                   {I("SpeedconBandstopFrequency", "speedconbandstopfrequency", 1, "Hz", {0, 8000}),
                    I("SpeedconBandstopRange", "speedconbandstoprange", 1, "Hz", {0, 8000})},
                   Plain, reg));
  t.push_back(Node("TCurRegler", "TCurRegler",
                   {I("BandWidth", "curconbandwidth", 0, "%", {0, 500}), I("Damping", "curcondamping", 0, "%", {0, 500}),
                    I("KI", "curconki", 0, "%", {0, 5000}), I("KP", "curconkp", 0, "%", {0, 5000})},
                   Plain, reg));
  t.push_back(Node("TCurrentRegulator", "TCurrentRegulator",
                   {I("Accel filter time konstant", "actaccelfilterconst", 1, "ms", {0, 100})}, Activating, reg));

  // Gives every regulator table the stepper structure picture alongside its servo picture,
  // Picture.
  for (size_t i = firstRegulator; i < t.size(); ++i) t[i].StepperPicture = regStepper;

  // ---- other axis nodes ----
  {
    // Limit switch combos start at index 1, which is "yes" or "Low-active". They carry a class
    // name, which the checker allows only on plain combos and translation lists.
    auto limit = [](std::string name, TItems items, const char* cls) {
      TTableRow r = C(std::move(name), "", 0, std::move(items), 1);
      r.Class = cls;
      return r;
    };
    // The offset-drive check is the only row here with default "true", so its start index is 1.
    t.push_back(Node("TCalibSetting", "TCalibSetting",
                     {F("SearchSpeed", "calibrmvel", 0, "mm/s", {0.001, 200}),
                      F("BackSpeed", "calibrmbspeed", 0, "mm/s", {0.001, 200}),
                      F("Accel", "calibrmaccel", 0, "m/s²", {0.000001, 50}),
                      F("Jerk", "calibrmjerk", 0, "mm/s³", {0.001, 2500000}), limit("LimitSwitchMin0", {"no", "yes"}, "TLimitSwitchMin"),
                      limit("LimitSwitchMinPol", kHighLow, "TLimitSwitchMinPol"), limit("LimitSwitchMax0", {"no", "yes"}, "TLimitSwitchMax"),
                      limit("LimitSwitchMaxPol", kHighLow, "TLimitSwitchMaxPol"), F("KoordSystemOffset", "csoffset", 0, "mm", {-5000, 5000}),
                      F("KarlOffset", "caliboffset", 0, "mm", {-5000, 5000}),
                      F("HubOffset", "rmoffset", 0, "mm", {0, 5000}),
                      B("Check limitswitches during offsetdrive", "calibrmoffsetswact", 0, 0, "true"),
                      B("switch change", "swchange", 2), B("DirChange", "caldir", 0)},
                     Plain, "Kalibriereinstellungen.JPG"));
  }
  // Every default, 1000, lies inside its row's bounds; the checker compares defaults against both
  // bounds.
  t.push_back(Node("TKinematicRestrict", "TKinematicRestrict",
                   {F("AccelJerk", "acceljerk", 0, "mm/s³", {0.001, 2500000}, "1000"),
                    F("DecelJerk", "deceljerk", 0, "mm/s³", {0.001, 2500000}, "1000"),
                    F("Accel", "accel", 0, "m/s²", {0.000001, 10000}, "1000"),
                    F("Decel", "decel", 0, "m/s²", {0.000001, 10000}, "1000"),
                    F("Speed", "vel", 0, "mm/s", {0.0001, 10000}, "1000"),
                    F("StopJerk", "stopdeceljerk", 0, "mm/s³", {0.001, 2500000}, "1000"),
                    F("StopDecel", "stopdecel", 0, "m/s²", {0.000001, 100000}, "1000")},
                   Plain, "Kinematik.JPG"));
  {
    // Room kinematics: it shares the class name TKinematicRestrict but has its own id and
    // keywords, and a Caption that tells it apart.
    TNodeTable room = Node("TKinematicRestrictRoom", "TKinematicRestrict",
                          {F("AccelJerk", "roomacceljerk", 0, "mm/s³", {0.001, 500000}, "1000"),
                           F("DecelJerk", "roomdeceljerk", 0, "mm/s³", {0.001, 500000}, "1000"),
                           F("Accel", "roomaccel", 0, "mm/s²", {0.0001, 10000}, "1000"),
                           F("Decel", "roomdecel", 0, "mm/s²", {0.0001, 10000}, "1000"),
                           F("Speed", "roomvel", 0, "mm/s", {0.0001, 100000}, "1000"),
                           F("StopJerk", "roomstopjerk", 0, "mm/s³", {0.001, 500000}, "1000"),
                           F("StopDecel", "roomstopdecel", 0, "mm/s²", {0.001, 100000}, "1000")});
    room.Caption = "room kinematics";
    t.push_back(room);
  }
  t.push_back(Node("TSpeedLimits", "TSpeedLimits",
                   {F("HaltSignalVel", "haltsignalvel", 1, "mm/s", {0, 2500000}),
                    F("TresholdSignalVel", "thresholdsignalvel", 1, "mm/s", {0, 2500000}),
                    I("MonitoringVelFilter", "monitoringvelfilter", 1, "ms", {0, 100})}));
  {
    // Combo activator with three states whose activating index is 1 ("True"). The table is of base
    // ActivatingCombo.
    TTableRow active = CE("Active", "limctr", 0, {"False", "True", "Force"}, 1, kByClass);
    TNodeTable soft = Node("TSoftlim", "TSoftlim", {active, N("TAutoRange")}, ActivatingCombo, "SoftLim.JPG");
    // Mask value 2, bit 1 set. The checker requires a nonzero mask on ActivatingCombo tables.
    soft.ActivationMask = 1u << 1;
    t.push_back(soft);
    // Auto range activator of kind BoolEventInverse. Only the activator row of this table has a
    // keyword ("setlimit").
    TTableRow act = BE("TAutoRange", "setlimit", 0);
    act.Kind = K::BoolEventInverse;
    t.push_back(Node("TAutoRange", "TAutoRange",
                     {act, F("MinRange", "", 0, "mm", {}, "0"), F("maxrange", "", 0, "mm", {}, "1000")}, Activating));
  }
  t.push_back(Node("TManualControl", "TManualControl", {N("TJoystick"), N("TTipp"), N("TTrackball")}, Plain,
                   "ManCtrl.JPG"));
  // The joystick enable combo has three items ("Nein", "Ja", "2"), so it is no bool.
  t.push_back(Node("TJoystick", "TJoystick",
                   {C("Enabled", "joyenable", 0, {"Nein", "Ja", "2"}), B("Richtungsumkehr", "joydir", 0),
                    F("MaxSpeed", "joyvel", 0, "mm/s"), I("Filterzeitkonstante", "joyoutpass", 0, "µs", {0, 500000}),
                    I("Joywindow", "joywindow", 0, "digit"), B("Stromreduzierung", "joyredcur", 0, kStepper),
                    C("JoystickAchse", "joytoaxis", 0, {"keine", "1", "2", "3", "4"})}));
  t.push_back(Node("TTipp", "TTipp",
                   {B("Enabled", "tippenable", 0), B("Richtungsumkehr", "tippdir", 0),
                    F("MaxSpeed", "tippvel", 0, "mm/s"), I("Filterzeitkonstante", "tippoutpass", 0, "µs", {0, 500000}),
                    B("Stromreduzierung", "tippredcur", 0)}));
  t.push_back(Node("TTrackball", "TTrackball",
                   {B("Enabled", "tbenable", 0), B("Richtungsumkehr", "tbdir", 0), F("MaxSpeed", "tbvel", 0, "mm/s"),
                    I("Filterzeitkonstante", "tboutpass", 0, "µs", {0, 500000}), B("Stromreduzierung", "tbredcur", 0),
                    C("TrackballAchse", "tbtoaxis", 0, {"keine", "horizontal", "vertikal"})},
                   Plain, "Trackball.JPG"));
  // The activator "Vorhanden" has no keyword.
  t.push_back(Node("TTVR_IN", "TTVR_IN",
                   {BE("Vorhanden", "", 0),
                    C("Modus", "tvrm", 0,
                      {"kein", "Faktor1", "Faktor waehlbar", "Faktor1 Taktfreigabe", "Faktor waehlbar Taktfreigabe"}),
                    F("Faktor", "tvrf", 0), C("Interface", "tvrtoaxis", 0, {"kein TVR", "QEP1", "Qep2"})},
                   Activating, "TVR.JPG"));
  t.push_back(Node("TContouringErrorSupervision", "TContouringErrorSupervision",
                   {BE("Active", "deviationcheck", 1), F("Range", "deviationrange", 1, "mm"),
                    F("ViolationTime", "deviationtime", 1, "ms")},
                   Activating, "rotmot.JPG"));
  {
    // Six decimals on a Float, inside the 0 to 9 the checker accepts.
    TTableRow range = F("Range", "poswindowrange", 1, "mm", {}, "0");
    range.Decimals = 6;
    t.push_back(Node("TPosWindowSupervision", "TPosWindowSupervision",
                     {BE("Active", "poswindowcheck", 1), range,
                      I("Reached Time", "poswindowtime", 1, "ms", {0, 100000}),
                      I("Reached Timeout", "poswindowtimeout", 1, "ms", {0, 100000})},
                     Activating));
  }
  t.push_back(Node("TModulo", "TModulo",
                   {BE("active", "modulo", 2),
                    C("modulo mode", "modulomode", 0,
                      {"no move improvements", "only positive moves", "only negative moves", "shortest move distance"})},
                   Activating));
  t.push_back(Node("TExtLoad", "TExtLoad",
                   {F("minload", "", 0, "Kg", {0, 1000}), F("maxload", "", 0, "Kg", {0, 1000})}));
  t.push_back(Node("TExtendedOutputsUsedForAxis", "TExtendedOutputsUsedForAxis",
                   {F("HaltSignalVelocity", "haltsignalvel", 1, "mm/s", {0, 10000}, "0.0000")}));

  // ---- root-level nodes ----
  {
    // One position source per axis letter; the letter is part of both the name and the keyword, as
    // in "snssource X".
    std::vector<TTableRow> src;
    for (const char* l : {"X", "Y", "Z", "A"})
      src.push_back(C(std::string("Source ") + l, std::string("snssource ") + l, 0, {"Sollposition", "Geberwerte"}));
    t.push_back(Node("TSnapShot", "TSnapShot",
                     {C("Mode", "snsm", 0, {"Normal", "Auto"}), I("Deadtime", "snsf", 0, "ms", {0, 100}),
                      C("Polarity", "snsl", 0, kLowHigh), N("TSnapShotPosSource"), B("Active", "sns", 0)}));
    t.push_back(Node("TSnapShotPosSource", "TSnapShotPosSource", src));
  }
  t.push_back(Node("TTrigger", "TTrigger", TriggerRows({"no", "yes", "extended"}), Trigger, "Trigger.JPG"));
  t.push_back(Node("TTriggerTwo", "TTriggerTwo", TriggerRows({"no", "yes"}), Trigger, "Trigger.JPG"));
  t.push_back(Node("TAnaOut", "TAnaOut", {N("TAnaOutPreset")}));
  // The output channel is part of the keyword, "anaoutpreset c 0" and "c 1".
  t.push_back(Node("TAnaOutPreset", "TAnaOutPreset",
                   {I("Ausgang 0", "anaoutpreset c 0", 0, "%", {0, 100}),
                    I("Ausgang 1", "anaoutpreset c 1", 0, "%", {0, 100})}));
  t.push_back(Node("TDigOut", "TDigOut", {N("TDigOutSignal"), N("TInvertDigOutSignals")}));
  {
    // 32 24 V inputs give the 48-signal list used by the outputs, and 16 give the 32-signal list
    // used by the invert rows.
    TItems texts48, values48, texts32, values32;
    SignalList(32, texts48, values48);
    SignalList(16, texts32, values32);
    std::vector<TTableRow> sig, inv;
    // 32 outputs, each choosing among the 48 signals. Values carries the parallel signal codes,
    // which the checker requires to match Items in count.
    for (int n = 0; n < 32; ++n) {
      TTableRow r = C("Ausgang " + std::to_string(n), "digoutlinktosignal " + std::to_string(n), 0, texts48, 0,
                     kByClass);
      r.Kind = K::TranslationList;
      r.Values = values48;
      r.Class = "TDigOutPortSignal";
      sig.push_back(std::move(r));
    }
    // Index 0, "no signal assignment", gets no invert row, so there are 31 rows. Each keyword
    // carries the signal code, for example texts32[10] "Digitaler Eingang 0 (24V)" gives
    // "invertdigoutsignal 100".
    for (size_t i = 1; i < texts32.size(); ++i)
      inv.push_back(C(texts32[i], "invertdigoutsignal " + values32[i], 0, {"nicht invertieren", "invertieren"}, 0,
                      kByClass));
    // The class name is set after building, on every invert row.
    for (TTableRow& r : inv) r.Class = "TInvertDigOutSignal";
    t.push_back(Node("TDigOutSignal", "TDigOutSignal", sig));
    t.push_back(Node("TInvertDigOutSignals", "TInvertDigOutSignals", inv));
  }
  t.push_back(Node("THWConfig", "THWConfig",
                   {C("QEP-Konfiguration", "eqepconfig", 2,
                      {"TTL-Eingaenge", "Tippen", "Trackball", "Handrad", "TVR-Eingaenge", "QEP-Geber",
                       "Achsenfreigabe im Joystick-Betrieb"}),
                    N("TStopInput"), C("ManModePreSelection", "manmodepreselection", 0,
                                       {"inactive", "Joystick", "Tipp", "Trackball"}),
                    N("TAxisMap")}));
  // Stop mode index 1, stopping with the power stages off, enables the switch-off delay.
  t.push_back(Node("TStopInput", "TStopInput",
                   {CE("Stopmodus", "stopmode", 2,
                       {"Stoppen der Bewegung", "Stoppen der Bewegung und Ausschalten der Endstufen"}, 1),
                    I("StopSwitchOffDelay", "stopswitchoffdelay", 2, "ms", {0, 5000}),
                    C("Stoppol", "stoppol", 0, kLowHigh)},
                   Switching));
  t.back().Switches = {{"StopSwitchOffDelay", {1}}};
  {
    std::vector<TTableRow> map;
    const char* letters[] = {"x", "y", "z", "a"};
    // Axis letter i starts at item i - 1, so x maps to "Achse 1" and a to "Achse 4". Values hold
    // the matching codes "1" to "4".
    for (int i = 1; i <= 4; ++i) {
      TTableRow r = C(std::string("Axismap ") + letters[i - 1], std::string("axismap ") + letters[i - 1], 2,
                     {"Achse 1", "Achse 2", "Achse 3", "Achse 4"}, i - 1, kByClass);
      r.Kind = K::TranslationList;
      r.Values = {"1", "2", "3", "4"};
      r.Class = "TAxisMapAssignment";
      map.push_back(std::move(r));
    }
    t.push_back(Node("TAxisMap", "TAxisMap", map));
  }
  return t;
}

// Kinds that carry an item list and are checked as combos.
bool IsCombo(K kind) {
  switch (kind) {
    case K::Combo: case K::ComboEvent: case K::Bool: case K::BoolEvent: case K::BoolInverse:
    case K::BoolEventInverse: case K::IntCombo: case K::StringCombo: case K::TranslationList:
    case K::SafeCombo: case K::AxisKindCombo: case K::StrgTypeCombo:
      return true;
    default:
      return false;
  }
}

// Kinds that can act as a table's activator row.
bool IsEvent(K kind) { return kind == K::ComboEvent || kind == K::BoolEvent || kind == K::BoolEventInverse; }

}  // namespace

// Seven fixed interfaces plus ENC1 to ENC8, 15 items in all. The list is built once on first use
// and shared by reference.
const std::vector<std::string>& EncoderInterfaceItems() {
  static const std::vector<std::string> items = [] {
    std::vector<std::string> v = {"keine QEP",        "eQEP1 des DSC",    "eQEP2 des DSC",    "QEP1 des LS7566R",
                                  "QEP2 des LS7566R", "QEP3 des LS7566R", "QEP4 des LS7566R"};
    for (int n = 1; n <= 8; ++n) v.push_back("ENC" + std::to_string(n));
    return v;
  }();
  return items;
}

// Built on the first call only. Because the vector is a function-local static that is never
// modified, references and pointers into it stay valid for the rest of the program.
const std::vector<TNodeTable>& ControlNodeTables() {
  static const std::vector<TNodeTable> tables = MakeTables();
  return tables;
}

// Linear scan by id that returns the first match, or nullptr when no table has that id.
const TNodeTable* FindNodeTable(const std::string& id) {
  for (const TNodeTable& s : ControlNodeTables())
    if (s.Id == id) return &s;
  return nullptr;
}

// Checks one table against the rules and against `known`, which is used to resolve N rows. Faults
// are collected rather than stopping at the first, and an empty result means the table passes.
std::vector<std::string> CheckNodeTable(const TNodeTable& table, const std::vector<TNodeTable>& known) {
  std::vector<std::string> faults;
  // Row numbers in the texts are 1-based, as in "TBremse row 2 VerzoegerungEin: ...".
  auto fault = [&](size_t row, const std::string& text) {
    faults.push_back(table.Id + " row " + std::to_string(row + 1) + " " + table.Rows[row].Name + ": " + text);
  };
  if (table.Id.empty() || table.ClassName.empty()) faults.push_back("a table without id or class name");
  // Names are unique per condition: the key pairs the name with only the low 16 bits of When.
  // Flags above those bits therefore cannot keep two rows of the same name apart.
  std::set<std::pair<std::string, uint32_t>> names;
  bool hasEvent = false;
  for (size_t i = 0; i < table.Rows.size(); ++i) {
    const TTableRow& r = table.Rows[i];
    const uint32_t cond = r.When & 0xFFFFu;
    if (r.Name.empty()) fault(i, "no name");
    if (!names.insert({r.Name, cond}).second) fault(i, "the name appears twice under the same condition");
    if (r.Level < 0 || r.Level > 2) fault(i, "level outside 0 to 2");
    // Mutually exclusive condition bits: a row may not demand both axis kinds at once.
    if ((r.When & kLinear) && (r.When & kRotary)) fault(i, "linear and rotary at once");
    if ((r.When & kStepper) && (r.When & kServo)) fault(i, "stepper and servo at once");
    // Node rows only need a table with their id; the rest of the row checks do not apply, hence
    // the continue.
    if (r.Kind == K::Node) {
      const bool found = std::any_of(known.begin(), known.end(), [&](const TNodeTable& s) { return s.Id == r.Name; });
      if (!found) fault(i, "names no table");
      continue;
    }
    if (IsEvent(r.Kind)) hasEvent = true;
    if (IsCombo(r.Kind)) {
      const int n = static_cast<int>(r.Items.size());
      if (n == 0) fault(i, "a combo without items");
      // Index -1 is accepted as "nothing selected"; anything from the item count up is not.
      if (r.Index < -1 || r.Index >= n) fault(i, "initial index outside the items");
      if (r.Kind == K::ComboEvent && (r.Activating < 0 || r.Activating >= n))
        fault(i, "activating index outside the items");
      if (r.Kind == K::TranslationList && r.Values.size() != r.Items.size())
        fault(i, "items and values differ in number");
      if ((r.Kind == K::Bool || r.Kind == K::BoolEvent || r.Kind == K::BoolInverse ||
           r.Kind == K::BoolEventInverse) && n != 2)
        fault(i, "a bool needs two items");
      if ((r.Kind == K::Bool) && !r.Default.empty() && r.Default != "true" && r.Default != "false")
        fault(i, "a bool default is \"true\" or \"false\"");
      if (r.Kind == K::IntCombo)
        for (const std::string& item : r.Items) {
          int32_t v = 0;
          if (!TryParseInt32(item, v)) fault(i, "item \"" + item + "\" is no number");
        }
      // Combos take no bounds; their values come from the items.
      if (!r.Range.empty()) fault(i, "a combo has no range");
      if (!r.Class.empty() && r.Kind != K::Combo && r.Kind != K::TranslationList)
        fault(i, "only plain combos and translation lists take a class name");
      continue;
    }
    // From here on the row is no combo and no node, for example Int, Float, StringUnit or Motor.
    if (!r.Class.empty()) fault(i, "a class name on an entry that is no combo");
    if (r.Range.size() > 2) fault(i, "more than two bounds");
    if (r.Range.size() == 2 && r.Range[0] > r.Range[1]) fault(i, "minimum above maximum");
    if (!r.Items.empty()) fault(i, "items on an entry that is no combo");
    // Numeric defaults must parse and lie in bounds. A single bound is a minimum, so F with {0}
    // and default "-1" would fail only the minimum check.
    if ((r.Kind == K::Int || r.Kind == K::IntNeg || r.Kind == K::Float) && !r.Default.empty()) {
      double v = 0;
      if (!TryParseDouble(r.Default, v)) {
        fault(i, "default \"" + r.Default + "\" is no number");
      } else {
        if (!r.Range.empty() && v < r.Range[0]) fault(i, "default below the minimum");
        if (r.Range.size() == 2 && v > r.Range[1]) fault(i, "default above the maximum");
        // An Int or IntNeg default such as "0.5" fails here, while a Float default such as
        // "0.0000" passes.
        if (r.Kind != K::Float && v != std::floor(v)) fault(i, "an integer default with decimals");
      }
    }
    if (r.Kind == K::Float && (r.Decimals < 0 || r.Decimals > 9)) fault(i, "decimals outside 0 to 9");
  }
  // ActivatingCombo and Switching tables need at least one event row; Activating and Plain tables
  // are not checked for one.
  if ((table.Base == TNodeBase::ActivatingCombo || table.Base == TNodeBase::Switching) && !hasEvent)
    faults.push_back(table.Id + ": a switching node without an activator row");
  if (table.Base != TNodeBase::Switching && !table.Switches.empty())
    faults.push_back(table.Id + ": switch rules on a node that does not switch");
  // Each switch rule must name an existing row that is neither a node nor an event, and must list
  // at least one enabling value.
  for (const TSwitchRule& rule : table.Switches) {
    const bool found = std::any_of(table.Rows.begin(), table.Rows.end(), [&](const TTableRow& r) {
      return r.Name == rule.Entry && r.Kind != K::Node && !IsEvent(r.Kind);
    });
    if (!found) faults.push_back(table.Id + ": switch rule for \"" + rule.Entry + "\", which is no plain row");
    if (rule.EnabledFor.empty()) faults.push_back(table.Id + ": switch rule for \"" + rule.Entry + "\" never enables");
  }
  // An ActivatingCombo table must say which bits activate it.
  if (table.Base == TNodeBase::ActivatingCombo && table.ActivationMask == 0)
    faults.push_back(table.Id + ": an activating combo node without an activation mask");
  return faults;
}

// Checks the whole set: duplicate ids are reported once per extra copy, and each table's own
// faults follow in table order, so an empty result means the entire set passes.
std::vector<std::string> CheckControlTables() {
  const std::vector<TNodeTable>& all = ControlNodeTables();
  std::vector<std::string> faults;
  std::set<std::string> ids;
  for (const TNodeTable& s : all) {
    if (!ids.insert(s.Id).second) faults.push_back(s.Id + ": two tables with this id");
    for (std::string& f : CheckNodeTable(s, all)) faults.push_back(std::move(f));
  }
  return faults;
}

}  // namespace ortax
