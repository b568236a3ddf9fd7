/*
 * Turns the connect dialog's choice into a connection record, and turns a stored record back into
 * what the dialog shows. ApplyConnectChoice validates on a copy; InterfaceViewOf is its
 * counterpart for display. Each settings helper owns one key of "Options", "TConnectForm" or
 * "Interface". The text helpers pair a language-file number with the built-in German text.
 */
#include "app/ConnectChoice.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/MainSettings.h"
#include "platform/SerialPort.h"
#include "platform/SerialPortList.h"
#include "settings/MyIniFile.h"
#include "settings/Numbers.h"
#include "transport/TransportFactory.h"

namespace ortax {

// ---- the choice -------------------------------------------------------------------

TConnectChoiceError ApplyConnectChoice(const TConnectChoice& choice, TConnectPars& pars) {
  // Editing a copy means every early return for a refused choice leaves the caller's record
  // untouched.
  TConnectPars p = pars;
  p.InterfaceType = InterfaceKindOf(choice.Page, choice.ExtendedProtocol);
  switch (choice.Page) {
    case TConnectPage::Ee: {
      std::string host;
      int32_t port = 0;
      if (!SplitEthernetAddress(choice.Host, host, port)) return TConnectChoiceError::BadHost;
      // The bare host is checked before the port is appended: a 33-character host fails here,
      // while a 30-character host with ":9001" reaches 36 characters and fails below.
      if (host.size() > kComNameMax) return TConnectChoiceError::NameTooLong;
      // The address goes as "host" or "host:port"; without a port the
      // controller's own (9001). The baud rate stays the serial one.
      const std::string address = port > 0 ? host + ":" + std::to_string(port) : host;
      if (address.size() > kComNameMax) return TConnectChoiceError::NameTooLong;
      p.ComName = address;
      break;
    }
    case TConnectPage::ComPort: {
      std::string port = platform::PortFromDisplayName(choice.Port);
      if (port.empty()) return TConnectChoiceError::NoPort;
      if (port.size() > kComNameMax) {
        // Long /dev/serial/by-id names: the device they name.
        std::error_code ec;
        // canonical follows the by-id link to the real device. It fails when the path does not
        // exist, which refuses the choice as too long as well.
        const std::string real = std::filesystem::canonical(platform::SerialDevicePath(port), ec).string();
        if (ec || real.empty() || real.size() > kComNameMax) return TConnectChoiceError::NameTooLong;
        port = real;
      }
      int32_t baud = 0;
      // Text that does not parse, "0" and negative values are all refused, before anything is
      // written to the copy.
      if (!TryParseInt32(choice.BaudRate, baud) || baud <= 0) return TConnectChoiceError::BadBaudRate;
      p.ComName = port;
      p.BaudRate = baud;
      break;
    }
    // The card pages take no port or host text. They still get the I/O address and card index set
    // below.
    case TConnectPage::Isa:
    case TConnectPage::Pci:
      break;
  }
  p.IOAdress = IOAddressOfIndex(choice.IOAddressIndex, p.IOAdress);
  p.CardIndex = choice.CardIndex;
  pars = std::move(p);
  return TConnectChoiceError::None;
}

std::vector<std::string> EthernetControlCommands(bool fullControl) {
  // Release is the reverse of take-over: status reports are switched off before the axes are
  // handed away, and switched on only after the axes are taken back.
  if (fullControl) return {"!eeaxis 0\r", "!autostatus 1\r\n"};
  return {"!autostatus 0\r\n", "!eeaxis 1\r"};
}

TInterfaceView InterfaceViewOf(const TConnectPars& pars, bool ethernetOffered) {
  TInterfaceView v;
  v.EePageShown = ethernetOffered;
  int32_t kind = pars.InterfaceType;
  // Without the Ethernet page an Ethernet record falls back to the
  // extended protocol.
  if (!ethernetOffered && kind == kIfaceEthernet) kind = kIfacePPCard;
  // Every kind other than Ethernet, card kinds included, shows on the serial page. An Ethernet
  // record without the Ethernet page becomes kIfacePPCard here, so it lands on the serial page
  // with the tick set.
  v.Page = PageOfInterfaceKind(kind) == TConnectPage::Ee ? TConnectPage::Ee : TConnectPage::ComPort;
  v.TickExtendedProtocol = kind == kIfacePPCard;
  // This uses the stored kind rather than the fallen-back one. An Ethernet record shown on the
  // serial page therefore never puts its host text into the port field.
  v.HasSerialPort = pars.InterfaceType != kIfaceEthernet;
  if (v.HasSerialPort) {
    v.Port = pars.ComName;
    // A baud rate of 0 or below leaves the text empty, so the dialog keeps the rate it already
    // shows.
    if (pars.BaudRate > 0) v.BaudRate = std::to_string(pars.BaudRate);
  }
  v.IOAddressIndex = IOAddressIndex(pars.IOAdress);
  // A card index out of range in the record is pulled into the field's range: 9 shows as 7, and -1
  // as 0.
  v.CardIndex = std::clamp<int32_t>(pars.CardIndex, 0, kMaxCardIndex);
  return v;
}

int32_t TransferModeOf(bool transfer, bool readFromController) {
  if (!transfer) return 0;
  // For example, transfer ticked with the direction "from the controller" gives 2, while unticked
  // gives 0 whatever the direction.
  return readFromController ? 2 : 1;
}

TTransferView TransferViewOf(int32_t transferMode) {
  switch (transferMode) {
    case 1: return {true, false};
    case 2: return {true, true};
    default: return {false, false};
  }
}

bool ConnectionMade(int32_t connectResult, const TConnectPars& after, bool connected) {
  return connectResult == 0 && after.Result == 0 && connected;
}

// ---- settings -------------------------------------------------------------------

int32_t ReadTransferMode(TMyIniFile& ini) {
  const int32_t mode = ini.ReadInteger("Options", "SendPars", 0);
  return mode >= 0 && mode <= 2 ? mode : 0;
}

void WriteTransferMode(TMyIniFile& ini, int32_t transferMode) {
  ini.WriteInteger("Options", "SendPars", transferMode);
}

bool ReadExtendedProtocol(TMyIniFile& ini) { return ini.ReadInteger("Options", "EProt", 0) == 1; }

void WriteExtendedProtocol(TMyIniFile& ini, bool on) { ini.WriteInteger("Options", "EProt", on ? 1 : 0); }

bool ReadLoginDone(TMyIniFile& ini) { return ini.ReadInteger("TConnectForm", "Secure", 1) == 0; }

std::string ReadEthernetHost(TMyIniFile& ini) { return ini.ReadString("Interface", "host", kDefaultEthernetHost); }

void WriteEthernetHost(TMyIniFile& ini, const std::string& host) {
  ini.WriteString("Interface", "host", std::string(TrimBlanks(host)));
}

bool EthernetOffered(TMyIniFile& ini) {
  return TrimBlanks(ini.ReadString("Interface", "Bahnsteuerung", "0")) != "0";
}

// ---- texts ------------------------------------------------------------------------

TNumberedText ChoiceErrorText(TConnectChoiceError error) {
  switch (error) {
    case TConnectChoiceError::NoPort:
      return {305, "Bitte eine serielle Schnittstelle angeben."};
    case TConnectChoiceError::NameTooLong:
      return {306, "Der Name der Schnittstelle ist zu lang (höchstens 32 Zeichen)."};
    case TConnectChoiceError::BadBaudRate:
      return {307, "Die Baudrate muss eine positive ganze Zahl sein."};
    case TConnectChoiceError::BadHost:
      return {308, "Bitte einen Host angeben: Name oder Adresse, auf Wunsch mit \":Port\" (1 bis 65535)."};
    case TConnectChoiceError::None:
      break;
  }
  return {0, ""};
}

TNumberedText ConnectButtonText(bool connected) {
  return connected ? TNumberedText{111, "Trennen"} : TNumberedText{102, "Verbinden"};
}

}  // namespace ortax
