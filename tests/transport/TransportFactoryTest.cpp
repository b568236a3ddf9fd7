// The transport factory: which transport an interface type gets, and how a
// connection's name and number reach the transport's open.
#include <gtest/gtest.h>

#include <string>

#include "transport/TransportFactory.h"
#include "transport/if_EE_IP.h"
#include "transport/if_PP.h"
#include "transport/if_RS232t.h"

namespace ortax {
namespace {

// Records how it was opened.
class OpenRecorder : public TIFACE_GER {
 public:
  // Puts the address and port into one text, so each case can be compared with a single expected
  // string.
  void OpenNet(const std::string& address, int port) override { Opened = "net " + address + " " + std::to_string(port); }
  void OpenSerial(const std::string& name, int baud, bool handshake) override {
    Opened = "serial " + name + " " + std::to_string(baud) + (handshake ? " handshake" : "");
  }
  std::string Opened;
};

TEST(TransportFactory, EachInterfaceTypeGetsItsTransport) {
  // Both serial variants, with and without handshake, map to the same TIFACE_RS232T class.
  EXPECT_NE(dynamic_cast<TIFACE_RS232T*>(CreateTransport(kIfaceSerial, nullptr, nullptr).get()), nullptr);
  EXPECT_NE(dynamic_cast<TIFACE_RS232T*>(CreateTransport(kIfaceSerialHandshake, nullptr, nullptr).get()), nullptr);
  EXPECT_NE(dynamic_cast<TIFACE_PP*>(CreateTransport(kIfacePPCard, nullptr, nullptr).get()), nullptr);
  EXPECT_NE(dynamic_cast<TIFACE_EE_IP*>(CreateTransport(kIfaceEthernet, nullptr, nullptr).get()), nullptr);
  // Types without a transport, including the ISA and PCI card constants, yield a null pointer; the
  // value is printed when a case fails.
  for (int32_t unknown : {0, 2, int32_t{kIfaceIsaCard}, int32_t{kIfacePciCard}, 99}) {
    EXPECT_EQ(CreateTransport(unknown, nullptr, nullptr), nullptr) << unknown;
  }
}

TEST(TransportFactory, AnEthernetPortComesFromTheAddressNeverFromTheBaudRate) {
  // Each case gives the interface type, the stored connection name and baud rate, and the text the
  // recorder should hold after OpenTransport.
  const struct {
    int32_t type;
    const char* name;
    int32_t baud;
    const char* opened;
  } cases[] = {
      {kIfaceEthernet, "10.0.0.5", 9600, "net 10.0.0.5 0"},  // 0: the controller's port 9001
      {kIfaceEthernet, " host : 9100 ", 9600, "net host 9100"},
      {kIfacePPCard, "/dev/ttyUSB0", 921600, "net /dev/ttyUSB0 921600"},
      {kIfaceSerial, "/dev/ttyS0", 115200, "serial /dev/ttyS0 115200"},
      {kIfaceSerialHandshake, "/dev/ttyS1", 9600, "serial /dev/ttyS1 9600 handshake"},
  };
  // The card case shows that a non-Ethernet net transport is opened with the baud rate as its port
  // ("net /dev/ttyUSB0 921600"); only Ethernet takes its port from the address.
  for (const auto& c : cases) {
    OpenRecorder t;
    OpenTransport(t, c.type, c.name, c.baud);
    EXPECT_EQ(t.Opened, c.opened) << c.name;
  }
  OpenRecorder t;
  // A port above 65535 makes OpenTransport throw EInitIFACE before any open call, so Opened stays
  // empty.
  EXPECT_THROW(OpenTransport(t, kIfaceEthernet, "host:99999", 9600), EInitIFACE);
  EXPECT_TRUE(t.Opened.empty());
}

TEST(TransportFactory, EthernetAddresses) {
  // Expected results of SplitEthernetAddress. Surrounding spaces are trimmed and a missing port
  // gives 0. Refused: an empty text, port 0 or above 65535, an empty host or port, inner spaces, a
  // second colon, and a signed port.
  const struct {
    const char* text;
    bool ok;
    const char* host;
    int32_t port;
  } cases[] = {
      {"host", true, "host", 0},      {" 127.0.0.1:9100 ", true, "127.0.0.1", 9100}, {"h:65535", true, "h", 65535},
      {"", false, "", 0},             {"host:0", false, "", 0},                      {"host:65536", false, "", 0},
      {"host:", false, "", 0},        {":9001", false, "", 0},                       {"a b:1", false, "", 0},
      {"a:b:1", false, "", 0},        {"host:+1", false, "", 0},
  };
  for (const auto& c : cases) {
    // Host and port start with marker values. They are compared only for accepted texts, so the
    // test fixes nothing about what a failed split leaves in them.
    std::string host = "old";
    int32_t port = -1;
    EXPECT_EQ(SplitEthernetAddress(c.text, host, port), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(host, c.host) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
    }
  }
}

}  // namespace
}  // namespace ortax
