// The interface types a connection names (TConnectPars.InterfaceType): which
// transport carries the controller's lines.
#pragma once

#include <cstdint>

namespace ortax {

// Interface types of TConnectPars.
enum : int32_t {
  kIfaceSerial = 1,
  kIfaceIsaCard = 3,
  kIfacePciCard = 4,
  kIfacePPCard = 5,
  kIfaceSerialHandshake = 11,
  kIfaceEthernet = 12,
};

}  // namespace ortax
