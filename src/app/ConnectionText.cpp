/*
 * Maps the connect dialog's pages to interface kind codes and back, converts between list indexes
 * and the ISA card's I/O addresses, and builds the connection text. BuildConnectionText uses two
 * helpers: WithoutLineEnd cleans the version and "?iver" answers, and FormatIOAddress writes the
 * ISA address.
 */
#include "app/ConnectionText.h"

#include <cstdio>
#include <string_view>

namespace ortax {

namespace {

// Strips every trailing CR and LF, not just one, so "2.10\r\n" becomes "2.10" and a reply made
// only of line ends becomes empty.
std::string_view WithoutLineEnd(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

}  // namespace

// Only the serial page depends on the protocol tick box, so ComPort leaves the switch and falls
// through to the final return.
int32_t InterfaceKindOf(TConnectPage page, bool extendedProtocol) {
  switch (page) {
    case TConnectPage::Isa: return kIfaceIsaCard;
    case TConnectPage::Pci: return kIfacePciCard;
    case TConnectPage::Ee: return kIfaceEthernet;
    case TConnectPage::ComPort: break;
  }
  return extendedProtocol ? kIfacePPCard : kIfaceSerialHandshake;
}

// The default takes both serial kinds and any unknown kind, so the round trip is not exact: kind
// kIfaceSerial shows the ComPort page, and that page maps back to 11 or 5.
TConnectPage PageOfInterfaceKind(int32_t kind) {
  switch (kind) {
    case kIfaceIsaCard: return TConnectPage::Isa;
    case kIfacePciCard: return TConnectPage::Pci;
    case kIfaceEthernet: return TConnectPage::Ee;
    default: return TConnectPage::ComPort;
  }
}

int32_t IOAddressOfIndex(int index, int32_t current) {
  // The range check comes before the size_t cast, so -1 (nothing chosen) keeps `current` instead
  // of wrapping to a huge index.
  if (index < 0 || index >= static_cast<int>(kIOAddresses.size())) return current;
  return kIOAddresses[static_cast<size_t>(index)];
}

int IOAddressIndex(int32_t address) {
  // Linear search that returns the first match, e.g. 0x4280 gives 3.
  for (size_t i = 0; i < kIOAddresses.size(); ++i) {
    if (kIOAddresses[i] == address) return static_cast<int>(i);
  }
  return -1;
}

std::string FormatIOAddress(int32_t address) {
  char buf[16];
  // Four is a minimum width, so 0x280 gives "0x0280" while an address above 0xFFFF prints more
  // digits.
  std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(address));
  return buf;
}

std::string BuildConnectionText(const TConnectPars& pars, const std::string& serialNr,
                                const std::string& iverAnswer) {
  std::string text;
  switch (pars.ControllerType) {
    case 2: text = "VANTIK-" + std::to_string(pars.AxisCount); break;
    case 3: text = "VANTIK-PC"; break;
    case 4: text = "Ferro"; break;
    default: break;
  }
  // A version "Vers:2.10\r" ends up as "2.10"; a version without the prefix is used as it is.
  std::string_view version = WithoutLineEnd(pars.Version);
  if (version.starts_with("Vers:")) version.remove_prefix(5);
  text += " (Vers. ";
  text += version;
  text += ")\rIF: ";
  switch (pars.InterfaceType) {
    case kIfaceSerial:
      text += "RS-232 (" + pars.ComName + ", " + std::to_string(pars.BaudRate) + " Baud)\r";
      break;
    case kIfaceIsaCard: text += "ISA (" + FormatIOAddress(pars.IOAdress) + ")\r"; break;
    case kIfacePciCard: text += "PCI (CardIndex: " + std::to_string(pars.CardIndex) + ")\r"; break;
    case kIfacePPCard:
      text += "PP (" + pars.ComName + ", " + std::to_string(pars.BaudRate) + " Baud)\r";
      break;
    default: break;
  }
  // "IF: " is already written, so an interface kind outside the switch gives "IF: SN:..." on the
  // same line; the "SN:" line has no trailing CR.
  text += "SN:" + serialNr + " iver:";
  text += WithoutLineEnd(iverAnswer);
  return text;
}

}  // namespace ortax
