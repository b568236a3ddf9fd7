// The transport factory: the one place that turns a connection's interface
// type into a transport and opens it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "transport/CardScope.h"
#include "transport/IfaceTypes.h"
#include "transport/if_Ger.h"

namespace ortax {

class TThList;
class TVantikControl;

// Codes of ControllerMessage: a message of the Ethernet status connection,
// a report of the card's channel 4, error records of the card's channel 2.
inline constexpr int kControllerMessageCode = 7;
inline constexpr int kCardReportChannel = 4;
inline constexpr int kCardErrorChannel = 2;

// What a transport hands on besides replies, each on the thread that
// receives it (a listener of the Ethernet transport, the card's reader or a
// command thread reading its reply). None of them may wait for another
// thread or call back into the transport.
struct TTransportHooks {
  // Records of the controller's error channel (Ethernet): every text of the
  // status connection's messages.
  std::function<void(const std::string& record)> ErrorChannel;
  // Notes of the Ethernet listeners (dropped records, lost connections).
  std::function<void(const std::string& note)> Note;
  // Oscilloscope data: header lines (kOsziMessageCode) and blocks of rows
  // (kOsziBlockCode). Ethernet: the oscilloscope connection's lines as they
  // come; card: a record assembled from channels 3 and 1 (CardScope.h).
  TOsziSink Oszi;
  // Messages of the controller, by code: kControllerMessageCode with a
  // status connection message (Ethernet, without CR LF), kCardReportChannel
  // with the decoded block of channel 4, kCardErrorChannel with the decoded
  // error records of channel 2 (card).
  std::function<void(int code, const std::string& text)> ControllerMessage;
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
