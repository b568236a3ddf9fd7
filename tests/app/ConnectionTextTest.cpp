// The connection text under the joystick panel and the connect dialog's
// choice of interface kind and card address.
#include <gtest/gtest.h>

#include "app/ConnectionText.h"

namespace ortax {
namespace {

// Each case builds the text from the same parameters and differs only in interface kind and
// controller type. The expected strings show "Vers:" at the start of the version turned into
// "Vers. " and the trailing "\r" dropped. The interface part follows the kind: the port and baud
// rate for RS-232 and PP, the ISA address as four hex digits, and the PCI card index. Ethernet and
// the handshake kind show nothing after "IF: ".
TEST(ConnectionText, ByControllerAndInterfaceKind) {
  struct Case {
    int32_t kind;
    int32_t controllerType;
    const char* expected;
  };
  const Case cases[] = {
      {kIfaceSerial, 2, "VANTIK-3 (Vers. VK3-EMU 1.00)\rIF: RS-232 (/dev/ttyUSB0, 115200 Baud)\rSN:EMU00001 iver:01.00.00001-emu"},
      {kIfaceIsaCard, 3, "VANTIK-PC (Vers. VK3-EMU 1.00)\rIF: ISA (0x0340)\rSN:EMU00001 iver:01.00.00001-emu"},
      {kIfacePciCard, 4, "Ferro (Vers. VK3-EMU 1.00)\rIF: PCI (CardIndex: 2)\rSN:EMU00001 iver:01.00.00001-emu"},
      {kIfacePPCard, 8, " (Vers. VK3-EMU 1.00)\rIF: PP (/dev/ttyUSB0, 115200 Baud)\rSN:EMU00001 iver:01.00.00001-emu"},
      {kIfaceEthernet, 9, " (Vers. VK3-EMU 1.00)\rIF: SN:EMU00001 iver:01.00.00001-emu"},
      {kIfaceSerialHandshake, 0, " (Vers. VK3-EMU 1.00)\rIF: SN:EMU00001 iver:01.00.00001-emu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    TConnectPars p;
    p.InterfaceType = c.kind;
    p.ControllerType = c.controllerType;
    p.AxisCount = 3;
    p.ComName = "/dev/ttyUSB0";
    p.BaudRate = 115200;
    p.IOAdress = 0x340;
    p.CardIndex = 2;
    p.Version = "Vers:VK3-EMU 1.00\r";
    // The iver reply's trailing "\r" is also absent from every expected text.
    EXPECT_EQ(BuildConnectionText(p, "EMU00001", "01.00.00001-emu\r"), c.expected);
  }
  // "Vers:" only goes when it leads.
  TConnectPars p;
  // Only these fields are set here. An empty serial and iver still leave their labels "SN:" and "
  // iver:" in the text.
  p.InterfaceType = kIfaceEthernet;
  p.Version = "MC-PC Vers:1";
  EXPECT_EQ(BuildConnectionText(p, "", ""), " (Vers. MC-PC Vers:1)\rIF: SN: iver:");
}

// The COM page gives kind 11 without the flag and 5 with it. The other pages give one kind each,
// whatever the flag.
TEST(ConnectionText, DialogPagesAndCardAddresses) {
  EXPECT_EQ(InterfaceKindOf(TConnectPage::ComPort, false), 11);
  EXPECT_EQ(InterfaceKindOf(TConnectPage::ComPort, true), 5);
  EXPECT_EQ(InterfaceKindOf(TConnectPage::Isa, true), 3);
  EXPECT_EQ(InterfaceKindOf(TConnectPage::Pci, false), 4);
  EXPECT_EQ(InterfaceKindOf(TConnectPage::Ee, true), 12);
  // Page and kind round trip. Kind 1 lands on the COM page and, without the flag, comes back as
  // 11.
  for (int32_t kind : {1, 5, 11, 3, 4, 12}) {
    const TConnectPage page = PageOfInterfaceKind(kind);
    EXPECT_EQ(InterfaceKindOf(page, kind == 5), kind == 1 ? 11 : kind) << kind;
  }
  // An unknown kind falls back to the COM page.
  EXPECT_EQ(PageOfInterfaceKind(77), TConnectPage::ComPort);

  // Three base addresses, each also offset by 0x4000 and 0x8000, in that order. Index i maps to
  // expected[i] and back.
  const int32_t expected[] = {0x280, 0x300, 0x340, 0x4280, 0x4300, 0x4340, 0x8280, 0x8300, 0x8340};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(IOAddressOfIndex(i, 0), expected[i]);
    EXPECT_EQ(IOAddressIndex(expected[i]), i);
  }
  // An index outside 0..8 leaves the current address, the second argument, as it was.
  EXPECT_EQ(IOAddressOfIndex(-1, 0x300), 0x300);  // nothing chosen: unchanged
  EXPECT_EQ(IOAddressOfIndex(9, 0x300), 0x300);
  // 832 is 0x340, the third entry.
  EXPECT_EQ(IOAddressIndex(832), 2);
  EXPECT_EQ(IOAddressIndex(0x123), -1);
  // Addresses are padded to four hex digits.
  EXPECT_EQ(FormatIOAddress(0x280), "0x0280");
  EXPECT_EQ(FormatIOAddress(0x8340), "0x8340");
}

}  // namespace
}  // namespace ortax
