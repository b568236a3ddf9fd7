// The transport factory: the one place that turns a connection's interface
// type into a transport and opens it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "transport/IfaceTypes.h"
#include "transport/if_Ger.h"

namespace ortax {

class TThList;
class TVantikControl;

// What a transport hands on besides replies: records of the controller's
// error channel and notes of its listeners (Ethernet), from their threads.
struct TTransportHooks {
  std::function<void(const std::string& record)> ErrorChannel;
  std::function<void(const std::string& note)> Note;
};

// The transport for that interface type, not yet open; null for a type
// without a transport (the caller reports it).
std::unique_ptr<TIFACE_GER> CreateTransport(int32_t interfaceType, TVantikControl* owner,
                                            TThList* threads, const TTransportHooks& hooks = {});

// Opens the transport as the interface type says: a serial device with its
// baud rate and handshake, a card device with its card parameter, or an
// Ethernet controller at comName "host" or "host:port" (without a port the
// controller's port 9001; the baud rate field never names a TCP port).
// Throws EInitIFACE when it cannot.
void OpenTransport(TIFACE_GER& transport, int32_t interfaceType, const std::string& comName,
                   int32_t baudRate);

// Splits an Ethernet address "host" or "host:port" (blanks around either
// ignored): port 0 when none is given. False for an empty host, a host with
// blanks or a second colon, or a port that is not a number from 1 to 65535.
bool SplitEthernetAddress(std::string_view text, std::string& host, int32_t& port);

}  // namespace ortax
