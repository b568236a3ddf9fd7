/*
 * Turns an interface type code into a transport with the hooks wired in, then opens it the way
 * that type needs. Both serial types share one class, the card gets channel consumers built from
 * the hooks, and Ethernet gets callbacks. An unknown type yields null. OpenTransport chooses
 * between OpenNet and OpenSerial by the same code.
 */
#include "transport/TransportFactory.h"

#include "transport/if_EE_IP.h"
#include "transport/if_PP.h"
#include "transport/if_RS232t.h"
#include "settings/Numbers.h"

namespace ortax {

std::unique_ptr<TIFACE_GER> CreateTransport(int32_t interfaceType, TVantikControl* owner,
                                            TThList* threads, const TTransportHooks& hooks) {
  switch (interfaceType) {
    case kIfaceSerial:
    case kIfaceSerialHandshake:
      return std::make_unique<TIFACE_RS232T>(owner, threads);
    case kIfacePPCard: {
      auto card = std::make_unique<TIFACE_PP>(owner, threads);
      if (hooks.Oszi) {
        // The assembler lives as long as the consumers that hold it.
        auto scope = std::make_shared<TCardScopeAssembler>(hooks.Oszi);
        const auto take = [scope](int channel, const std::string& text) { scope->Take(channel, text); };
        card->SetChannelConsumer(kCardScopePartChannel, take);
        card->SetChannelConsumer(kCardScopeEndChannel, take);
      }
      if (hooks.ControllerMessage) {
        const auto message = [m = hooks.ControllerMessage](int channel, const std::string& text) { m(channel, text); };
        card->SetChannelConsumer(kCardErrorChannel, message);
        card->SetChannelConsumer(kCardReportChannel, message);
      }
      return card;
    }
    case kIfaceEthernet: {
      auto ee = std::make_unique<TIFACE_EE_IP>(owner, threads);
      // Every message of the status connection is a record for the error
      // channel and a message of the controller.
      if (hooks.ErrorChannel || hooks.ControllerMessage) {
        // Either hook alone is enough; each is tested inside the lambda before it is called.
        ee->SetErrorChannelCallback([channel = hooks.ErrorChannel, message = hooks.ControllerMessage](
                                        const std::string& text) {
          if (channel) channel(text);
          if (message) message(kControllerMessageCode, text);
        });
      }
      if (hooks.Note) ee->SetLogCallback(hooks.Note);
      if (hooks.Oszi) ee->SetOsziCallback(hooks.Oszi);
      return ee;
    }
    default:
      return nullptr;
  }
}

bool SplitEthernetAddress(std::string_view text, std::string& host, int32_t& port) {
  std::string_view h = TrimBlanks(text);
  int32_t p = 0;
  // The split is at the last colon. For example, ' ctl:502 ' gives host 'ctl' and port 502, while
  // 'a:b:80' fails because 'a:b' keeps a colon.
  const size_t colon = h.rfind(':');
  if (colon != std::string_view::npos) {
    const std::string_view portText = TrimBlanks(h.substr(colon + 1));
    // Digits only, so a sign as in '+80' fails whatever the parser would accept.
    const bool digits = !portText.empty() && portText.find_first_not_of("0123456789") == std::string_view::npos;
    if (!digits || !TryParseInt32(portText, p) || p < 1 || p > 65535) return false;
    h = TrimBlanks(h.substr(0, colon));
  }
  if (h.empty() || h.find_first_of(" \t:") != std::string_view::npos) return false;
  // host and port are written only on success.
  host = std::string(h);
  port = p;
  return true;
}

void OpenTransport(TIFACE_GER& transport, int32_t interfaceType, const std::string& comName,
                   int32_t baudRate) {
  if (interfaceType == kIfaceEthernet) {
    std::string host;
    int32_t port = 0;
    if (!SplitEthernetAddress(comName, host, port)) throw EInitIFACE("not an Ethernet address: \"" + comName + "\"");
    // An address without a port passes 0 to the transport, whose EffectivePort then picks the
    // default.
    transport.OpenNet(host, port);
  } else if (interfaceType == kIfacePPCard) {
    // For the card, the baud rate field is passed as OpenNet's second argument.
    transport.OpenNet(comName, baudRate);
  } else {
    transport.OpenSerial(comName, baudRate, interfaceType == kIfaceSerialHandshake);
  }
}

}  // namespace ortax
