// The messages through which worker threads and the main window itself ask
// the main window for work. The numbers are kept as the controller
// software's tradition numbers them (WM_USER = 1024 plus an offset); they
// travel as typed notifications on the main thread.
#pragma once

#include <cstdint>

namespace ortax {

enum TMainMessage : int32_t {
  WM_SWITCHLANGUAGE = 1226,
  WM_CONNECT = 1424,
  WM_MAEPREVBUTTON = 1425,
  WM_STATUSTEXT = 1426,
  WM_POSITION = 1427,
  WM_PROGLINE = 1429,
  WM_DIGINPUTS = 1430,
  WM_ANALOGINPUTS = 1431,
  WM_EXTRAINPUTS = 1432,
  WM_PROGBREAK = 1435,
  WM_PROGCALIBRATE = 1436,
  WM_PROGRMEASURE = 1437,
  WM_CONNECTIONLOST = 1438,
  WM_DEVICECHANGED = 1439,
  WM_POWERSTAGE = 1440,
  WM_SCOPEREFRESH = 1441,
  WM_LIMITSWITCHES = 1442,
  WM_STOPSTATUS = 1443,
  WM_PT100TEXT = 1445,
  WM_REFRESHPOWERSTAGE = 1446,
  WM_REFRESHJOYSTATE = 1447,
  WM_APISTATUS = 5147,
};

// Size checks of the API's controller parameter block: the record sizes
// that the protocol between program and API fixes, compared at start with
// what the API reports (never with the compiler's idea of the structure).
inline constexpr int32_t kExpectedControlParsSize = 1218;
inline constexpr int32_t kExpectedAxisParsSize = 217;

}  // namespace ortax
