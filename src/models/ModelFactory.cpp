/*
 * Detects the controller family from a version reply and builds the matching model object.
 * ChooseModel is pure: it strips prefixes from the reply and derives a family name, an axis count
 * and a controller type from the connection type, marker letters, a digit and bit 15 of the detail
 * number. CreateControllerModel maps each family name that ChooseModel can return to its class,
 * plus "Tst_Demo".
 */
#include "models/ModelFactory.h"

#include "models/st_Demo.h"
#include "models/st_FerroIpr.h"
#include "models/st_VantikEE.h"
#include "models/st_VantikIPR.h"
#include "models/st_VantikPP.h"
#include "models/st_ger.h"
#include "models/st_ndr.h"
#include "settings/Numbers.h"
#include "transport/IfaceTypes.h"

namespace ortax {

namespace {

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

// Names are compared exactly and case-sensitively, so "TSt_" and "Tst_" prefixes must match the
// detection rules.
std::unique_ptr<Tst_ger> CreateControllerModel(const std::string& family, TVantikControl* owner,
                                               int32_t interfaceType) {
  // The one place that knows the model classes; an unknown name gives null.
  if (family == "Tst_VantikIPR") return std::make_unique<Tst_VantikIPR>(owner);
  if (family == "TSt_VantikEE") {
    auto model = std::make_unique<TSt_VantikEE>(owner);
    // Only this model is told whether it talks over Ethernet.
    model->SetOverEthernet(interfaceType == kIfaceEthernet);
    return model;
  }
  if (family == "TSt_VantikPP") return std::make_unique<TSt_VantikPP>(owner);
  if (family == "Tst_FerroIpr") return std::make_unique<Tst_FerroIpr>(owner);
  if (family == "Tst_Demo") return std::make_unique<Tst_Demo>(owner);
  if (family == "Tst_ndr") return std::make_unique<Tst_ndr>(owner);
  if (family == "Tst_VANTIK") return std::make_unique<Tst_VANTIK>(owner);
  if (family == "Tst_FERRO") return std::make_unique<Tst_FERRO>(owner);
  if (family == "Tst_VANTIKPC") return std::make_unique<Tst_VANTIKPC>(owner);
  if (family == "Tst_VantikServo") return std::make_unique<Tst_VantikServo>(owner);
  return nullptr;
}

TModelChoice ChooseModel(int32_t interfaceType, const std::string& version, bool newCommandSet,
                         const std::string& detail) {
  std::string text = version;
  // "ERR" is stripped before "Vers:", so "ERRVers:" loses both prefixes.
  if (text.rfind("ERR", 0) == 0) text.erase(0, 3);
  if (text.rfind("Vers:", 0) == 0) text.erase(0, 5);
  // The position is 1-based: position 3 reads s[2], so "VP4..." gives 4 axes. Out of range or not
  // a digit gives 0.
  auto digitAt = [](const std::string& s, size_t pos) -> int32_t {
    if (pos == 0 || pos > s.size()) return 0;
    const char c = s[pos - 1];
    return (c >= '0' && c <= '9') ? c - '0' : 0;
  };
  int32_t det = 0;
  const bool haveDet = TryParseInt32(detail, det);
  // A detail that is not an integer never sets bit 15, so the TVR axis count keeps the model
  // default.
  const bool bit15 = haveDet && (det & 32768) != 0;

  TModelChoice m;
  // Ethernet decides the family before the reply text is looked at.
  if (interfaceType == kIfaceEthernet) {
    m = {"TSt_VantikEE", digitAt(text, 3), 9};
  } else if (Contains(text, "PP") || Contains(text, "PE")) {
    m = {"TSt_VantikPP", digitAt(text, 3), Contains(text, "PP") ? 8 : 9};
  } else if (Contains(text, "VP")) {
    m = {"Tst_VANTIK", digitAt(text, 3), 2};
    if (bit15) m.TvrAxisCount = 2;
  } else if (Contains(text, "VK")) {
    m = {newCommandSet ? "Tst_VantikIPR" : "Tst_VANTIK", digitAt(text, 3), 2};
    // A 4-axis "VK" controller gets type 6 instead of 2.
    if (m.AxisCount == 4) m.ControllerType = 6;
    if (bit15) m.TvrAxisCount = 3;
  } else if (Contains(text, "FR")) {
    m = {newCommandSet ? "Tst_FerroIpr" : "Tst_FERRO", digitAt(text, 3), 4};
  } else if (Contains(text, "VD")) {
    m = {newCommandSet ? "Tst_VantikIPR" : "Tst_VantikServo", digitAt(text, 3), 5};
  } else {
    // No marker matched: only the text after the first colon counts, and the digit is read at
    // position 11.
    std::string rest = text;
    const auto colon = rest.find(':');
    if (colon != std::string::npos) rest.erase(0, colon + 1);
    if (Contains(rest, "PC")) {
      m = {"Tst_VANTIKPC", digitAt(rest, 11), 3};
    } else if (rest.size() > 6) {
      m = {"Tst_VANTIK", digitAt(rest, 11), 2};
    } else {
      // A short reply gives "Tst_ndr" with 2 axes when it contains "--", else 3.
      m = {"Tst_ndr", Contains(rest, "--") ? 2 : 3, 1};
    }
  }
  return m;
}

}  // namespace ortax
