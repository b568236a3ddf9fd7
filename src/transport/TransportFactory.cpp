#include "transport/TransportFactory.h"

#include "transport/if_EE_IP.h"
#include "transport/if_PP.h"
#include "transport/if_RS232t.h"

namespace ortax {

std::unique_ptr<TIFACE_GER> CreateTransport(int32_t interfaceType, TVantikControl* owner,
                                            TThList* threads, const TTransportHooks& hooks) {
  switch (interfaceType) {
    case kIfaceSerial:
    case kIfaceSerialHandshake:
      return std::make_unique<TIFACE_RS232T>(owner, threads);
    case kIfacePPCard:
      return std::make_unique<TIFACE_PP>(owner, threads);
    case kIfaceEthernet: {
      auto ee = std::make_unique<TIFACE_EE_IP>(owner, threads);
      if (hooks.ErrorChannel) ee->SetErrorChannelCallback(hooks.ErrorChannel);
      if (hooks.Note) ee->SetLogCallback(hooks.Note);
      return ee;
    }
    default:
      return nullptr;
  }
}

void OpenTransport(TIFACE_GER& transport, int32_t interfaceType, const std::string& comName,
                   int32_t baudRate) {
  if (interfaceType == kIfacePPCard || interfaceType == kIfaceEthernet) {
    transport.OpenNet(comName, baudRate);
  } else {
    transport.OpenSerial(comName, baudRate, interfaceType == kIfaceSerialHandshake);
  }
}

}  // namespace ortax
