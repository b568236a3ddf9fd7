// What the connect dialog and the main window make of a connection record:
// the interface kind chosen by the dialog's page, the I/O addresses of the
// card page, and the connection text shown under the joystick panel.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "link/ApiTypes.h"

namespace ortax {

// Pages of the connect dialog's InterfaceLS, in their order.
enum class TConnectPage { ComPort = 0, Isa = 1, Pci = 2, Ee = 3 };

// The interface kind for the chosen page: "COM-Port" gives 11, or 5 with
// "Erweitertes Protokoll" ticked; "ISA" 3; "PCI" 4; "EE" 12.
int32_t InterfaceKindOf(TConnectPage page, bool extendedProtocol);
// The page that shows a kind (1, 5 and 11 the serial page; unknown kinds too).
TConnectPage PageOfInterfaceKind(int32_t kind);

// The entries of cbo_IOAddress, by index.
inline constexpr std::array<int32_t, 9> kIOAddresses{0x280, 0x300, 0x340, 0x4280, 0x4300,
                                                       0x4340, 0x8280, 0x8300, 0x8340};
// The address of a list index; an index outside the list (nothing chosen)
// keeps `current`.
int32_t IOAddressOfIndex(int index, int32_t current);
// The index of an address in the list, or -1.
int IOAddressIndex(int32_t address);
// "0x" and four upper-case hex digits ("0x0280").
std::string FormatIOAddress(int32_t address);

// The connection text: controller name by ControllerType (2 "VANTIK-" and
// the axis count, 3 "VANTIK-PC", 4 "Ferro", else nothing), " (Vers. ", the
// version without its leading "Vers:" and trailing CR, ")", CR, "IF: ", the
// interface by kind (1 "RS-232 (port, baud Baud)" CR, 3 "ISA (0x....)" CR,
// 4 "PCI (CardIndex: n)" CR, 5 "PP (port, baud Baud)" CR, others nothing),
// "SN:" and the serial number, " iver:" and the "?iver" answer (its line end
// removed). Lines are separated by CR.
std::string BuildConnectionText(const TConnectPars& pars, const std::string& serialNr,
                                const std::string& iverAnswer);

}  // namespace ortax
