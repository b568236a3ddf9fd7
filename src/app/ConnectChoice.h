// What the connect dialog decides, without its controls: how the operator's
// choice (page, port, baud rate, host) becomes a connection record, which
// page and options a stored record shows, whether the Ethernet page is
// offered, the settings keys the dialog reads and writes, and the texts by
// number that it shows. The dialog only copies values between its controls
// and these functions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/ConnectionText.h"
#include "link/ApiTypes.h"

namespace ortax {

class TMyIniFile;

// The baud rates the dialog offers, fastest first.
inline constexpr std::array<int32_t, 10> kOfferedBaudRates{3686400, 1843200, 921600, 460800, 230400,
                                                           115200,  57600,   28800,  14400,  9600};
// The baud rate shown before a record names one.
inline constexpr int32_t kDefaultBaudRate = 9600;
// The Ethernet host when "Interface"/"host" is not set.
inline constexpr const char* kDefaultEthernetHost = "192.168.1.100";
// The card index field offers 0..kMaxCardIndex.
inline constexpr int32_t kMaxCardIndex = 7;

// What the operator chose in the dialog, as texts and indexes.
struct TConnectChoice {
  TConnectPage Page = TConnectPage::ComPort;
  bool ExtendedProtocol = false;
  std::string Port;      // the port combo's text (a list entry may carry " used!")
  std::string BaudRate;  // the baud rate combo's text
  int IOAddressIndex = -1;
  int32_t CardIndex = 0;
  std::string Host;  // "host" or "host:port"
};

enum class TConnectChoiceError {
  None,
  NoPort,       // no serial port named
  NameTooLong,  // port or host longer than the 32 characters a connection record holds
  BadBaudRate,  // not a positive whole number
  BadHost,      // empty host, or a port after ":" that is not 1..65535
};

// Fills the connection record from the choice: the interface kind by page,
// the port name without a " used!" mark (a /dev/serial/by-id name too long
// for the record is replaced by the device it names), the baud rate, the
// I/O address and the card index. For the Ethernet page the address goes
// into the port name as "host" or "host:port", as the Ethernet transport
// takes it; the baud rate field keeps the serial rate. Nothing is changed
// when the choice is refused.
TConnectChoiceError ApplyConnectChoice(const TConnectChoice& choice, TConnectPars& pars);

// The lines (sent with SendString, no answer) that give the axes of an
// Ethernet controller to this program (full control: "!eeaxis 0\r", then
// "!autostatus 1\r\n") or leave them to another application
// ("!autostatus 0\r\n", then "!eeaxis 1\r").
std::vector<std::string> EthernetControlCommands(bool fullControl);

// How the dialog shows a stored connection record.
struct TInterfaceView {
  // The Ethernet page is offered ("Interface"/"Bahnsteuerung" not "0").
  bool EePageShown = false;
  // The page to select: the serial page or the Ethernet page (the card
  // pages are never offered).
  TConnectPage Page = TConnectPage::ComPort;
  // "Erweitertes Protokoll" gets ticked (an extended-protocol record, or an
  // Ethernet record while the Ethernet page is not offered). False leaves
  // the tick as it is.
  bool TickExtendedProtocol = false;
  // The record names a serial port and a baud rate (an Ethernet record
  // holds a host and a TCP port instead, which the serial fields never
  // show).
  bool HasSerialPort = false;
  std::string Port;
  // The baud rate to show; empty keeps the one shown.
  std::string BaudRate;
  int IOAddressIndex = -1;  // -1: none of the list
  int32_t CardIndex = 0;    // 0..kMaxCardIndex
};
TInterfaceView InterfaceViewOf(const TConnectPars& pars, bool ethernetOffered);

// The choice after a successful connection: 0 no transfer, 1 PC ->
// controller, 2 controller -> PC.
int32_t TransferModeOf(bool transfer, bool readFromController);
// How the dialog shows a transfer mode: the tick and, when ticked, the
// direction (a mode outside 0..2 shows as 0).
struct TTransferView {
  bool Transfer = false;
  bool ReadFromController = false;
};
TTransferView TransferViewOf(int32_t transferMode);

// The connection is made: ConnectSimple returned 0, the record read back
// afterwards carries Result 0 and the API is connected.
bool ConnectionMade(int32_t connectResult, const TConnectPars& after, bool connected);

// ---- settings keys of the dialog ---------------------------------------------
// "Options"/"SendPars": the transfer mode; anything but 0..2 reads as 0.
int32_t ReadTransferMode(TMyIniFile& ini);
void WriteTransferMode(TMyIniFile& ini, int32_t transferMode);
// "Options"/"EProt": 1 = "Erweitertes Protokoll" ticked (default 0).
bool ReadExtendedProtocol(TMyIniFile& ini);
void WriteExtendedProtocol(TMyIniFile& ini, bool on);
// "TConnectForm"/"Secure" = 0: no login is asked. Anything else (a damaged
// value too) keeps the login.
bool ReadLoginDone(TMyIniFile& ini);
// "Interface"/"host" (default kDefaultEthernetHost); written trimmed.
std::string ReadEthernetHost(TMyIniFile& ini);
void WriteEthernetHost(TMyIniFile& ini, const std::string& host);
// "Interface"/"Bahnsteuerung" is not "0" (blanks ignored; default "0"):
// the Ethernet page is offered, and an Ethernet connection wishes for full
// control.
bool EthernetOffered(TMyIniFile& ini);

// ---- texts the dialog shows ----------------------------------------------------
// A text of the language file by number, with the text shown when the
// language file has none.
struct TNumberedText {
  int Number = 0;
  const char* Designed = "";
};
// Messages in the status bar and the boxes.
inline constexpr TNumberedText kConnectingText{300, "Verbindung wird hergestellt ..."};
inline constexpr TNumberedText kDisconnectedText{301, "Verbindung getrennt."};
inline constexpr TNumberedText kConnectedText{302, "Verbindung hergestellt."};
inline constexpr TNumberedText kNotConnectedText{303, "Keine Verbindung zur Steuerung."};
// Why a choice was refused; Number 0 for TConnectChoiceError::None.
TNumberedText ChoiceErrorText(TConnectChoiceError error);
// The caption of "Verbinden" (a form text): text 111 while connected.
TNumberedText ConnectButtonText(bool connected);

}  // namespace ortax
