// What the connect dialog decides, without the dialog: the choice turned
// into a connection record, how a stored record is shown, the transfer
// mode, the settings keys (one place writes each, for the dialog and the
// main window's settings alike) and the texts of a refused choice.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "app/ConnectChoice.h"
#include "app/MainSettings.h"
#include "settings/MyIniFile.h"
#include "support/TempDir.h"

namespace ortax {
namespace {

// One row holds the dialog inputs (page, extended-protocol tick, port, baud, host). It then holds
// either the expected refusal or the record fields expected after a success.
struct TChoiceCase {
  const char* name;
  TConnectPage page;
  bool ep;
  const char* port;
  const char* baud;
  const char* host;
  TConnectChoiceError error;
  int32_t kind;
  const char* comName;
  int32_t baudOut;
};

TEST(ConnectChoice, FillsTheRecordByPageOrRefusesWithoutChangingIt) {
  const std::string longName = "/dev/serial/by-id/usb-Maker_Adapter_0123456789-if00";
  // 33 characters, refused as too long.
  const std::string longHost = std::string(33, 'h');
  // A " used!" mark and blanks around the port are dropped. On the Ethernet page, blanks around
  // the host and the colon are dropped, and the TCP port must be given as 1 to 65535 with a host
  // before it.
  const TChoiceCase cases[] = {
      {"serial", TConnectPage::ComPort, false, "/dev/ttyUSB0", "115200", "", TConnectChoiceError::None, 11,
       "/dev/ttyUSB0", 115200},
      {"used mark dropped", TConnectPage::ComPort, false, "  /dev/ttyUSB1 used!", "9600", "",
       TConnectChoiceError::None, 11, "/dev/ttyUSB1", 9600},
      {"extended protocol", TConnectPage::ComPort, true, "COM3", "921600", "", TConnectChoiceError::None, 5, "COM3",
       921600},
      // The address goes into the port name; the baud rate field keeps the
      // serial rate and never names a TCP port.
      {"ethernet default port", TConnectPage::Ee, false, "/dev/ttyUSB0", "9600", " 10.0.0.5 ",
       TConnectChoiceError::None, 12, "10.0.0.5", 57600},
      {"ethernet with port", TConnectPage::Ee, false, "", "9600", "127.0.0.1 : 9100", TConnectChoiceError::None, 12,
       "127.0.0.1:9100", 57600},
      {"no port", TConnectPage::ComPort, false, "  ", "9600", "", TConnectChoiceError::NoPort, 0, "", 0},
      {"baud not a number", TConnectPage::ComPort, false, "/dev/ttyS0", "96OO", "", TConnectChoiceError::BadBaudRate,
       0, "", 0},
      {"baud not positive", TConnectPage::ComPort, false, "/dev/ttyS0", "-9600", "",
       TConnectChoiceError::BadBaudRate, 0, "", 0},
      {"long port name of no device", TConnectPage::ComPort, false, longName.c_str(), "9600", "",
       TConnectChoiceError::NameTooLong, 0, "", 0},
      {"long host", TConnectPage::Ee, false, "", "9600", longHost.c_str(), TConnectChoiceError::NameTooLong, 0, "",
       0},
      {"empty host", TConnectPage::Ee, false, "", "9600", "  ", TConnectChoiceError::BadHost, 0, "", 0},
      {"port zero", TConnectPage::Ee, false, "", "9600", "host:0", TConnectChoiceError::BadHost, 0, "", 0},
      {"port too large", TConnectPage::Ee, false, "", "9600", "host:65536", TConnectChoiceError::BadHost, 0, "", 0},
      {"port missing", TConnectPage::Ee, false, "", "9600", "host:", TConnectChoiceError::BadHost, 0, "", 0},
      {"host missing", TConnectPage::Ee, false, "", "9600", ":9001", TConnectChoiceError::BadHost, 0, "", 0},
  };
  // Each case starts from the same record of distinct values, so a refusal can be shown to leave
  // all four fields unchanged.
  for (const auto& c : cases) {
    TConnectPars p;
    p.InterfaceType = 1;
    p.ComName = "before";
    p.BaudRate = 57600;
    p.IOAdress = 0x300;
    TConnectChoice choice;
    choice.Page = c.page;
    choice.ExtendedProtocol = c.ep;
    choice.Port = c.port;
    choice.BaudRate = c.baud;
    choice.Host = c.host;
    // Address index 3 becomes IOAdress 0x4280 and the card index is copied, on every page
    // including Ethernet.
    choice.IOAddressIndex = 3;
    choice.CardIndex = 2;
    EXPECT_EQ(ApplyConnectChoice(choice, p), c.error) << c.name;
    if (c.error == TConnectChoiceError::None) {
      EXPECT_EQ(p.InterfaceType, c.kind) << c.name;
      EXPECT_EQ(p.ComName, c.comName) << c.name;
      EXPECT_EQ(p.BaudRate, c.baudOut) << c.name;
      EXPECT_EQ(p.IOAdress, 0x4280) << c.name;
      EXPECT_EQ(p.CardIndex, 2) << c.name;
    } else {
      EXPECT_EQ(p.InterfaceType, 1) << c.name;
      EXPECT_EQ(p.ComName, "before") << c.name;
      EXPECT_EQ(p.BaudRate, 57600) << c.name;
      EXPECT_EQ(p.IOAdress, 0x300) << c.name;
      // Every refusal has a text of its own for the operator.
      EXPECT_NE(ChoiceErrorText(c.error).Number, 0) << c.name;
    }
  }
  // The four refusals have four different text numbers, none of them the not-connected text, so
  // the operator can tell them apart.
  std::set<int> numbers;
  for (TConnectChoiceError e : {TConnectChoiceError::NoPort, TConnectChoiceError::NameTooLong,
                                TConnectChoiceError::BadBaudRate, TConnectChoiceError::BadHost}) {
    numbers.insert(ChoiceErrorText(e).Number);
  }
  EXPECT_EQ(numbers.size(), 4u);
  EXPECT_EQ(numbers.count(kNotConnectedText.Number), 0u);
}

// A 40-character symlink name is over the limit, but it resolves to an existing file, and that
// canonical path is stored instead.
TEST(ConnectChoice, ALongByIdNameBecomesTheDeviceItNames) {
  test::TempDir d;
  const std::string device = d.file("ttyUSB9");
  test::WriteFileBytes(device, "");
  const std::string link = d.file(std::string(40, 'x'));
  std::filesystem::create_symlink(device, link);
  TConnectChoice choice;
  choice.Port = link;
  choice.BaudRate = "9600";
  TConnectPars p;
  // When the folder's own canonical path is longer than 32 characters, the resolved name would be
  // refused too, so the test is skipped.
  if (std::filesystem::canonical(device).string().size() > 32) GTEST_SKIP() << "temporary folder too deep";
  ASSERT_EQ(ApplyConnectChoice(choice, p), TConnectChoiceError::None);
  EXPECT_EQ(p.ComName, std::filesystem::canonical(device).string());
}

TEST(ConnectChoice, AStoredRecordShowsItsPageAndFields) {
  struct {
    const char* name;
    bool offered;
    int32_t kind;
    TConnectPage page;
    bool tickEp;
    bool serialFields;
  } const cases[] = {
      {"ethernet without the page falls back to the extended protocol", false, kIfaceEthernet,
       TConnectPage::ComPort, true, false},
      {"ethernet with the page", true, kIfaceEthernet, TConnectPage::Ee, false, false},
      {"extended protocol", true, kIfacePPCard, TConnectPage::ComPort, true, true},
      {"plain serial", false, kIfaceSerial, TConnectPage::ComPort, false, true},
      {"handshake", false, kIfaceSerialHandshake, TConnectPage::ComPort, false, true},
      {"ISA record: the card pages are not offered", true, kIfaceIsaCard, TConnectPage::ComPort, false, true},
  };
  for (const auto& c : cases) {
    TConnectPars p;
    p.InterfaceType = c.kind;
    p.ComName = "/dev/ttyUSB2";
    p.BaudRate = 115200;
    p.IOAdress = 0x340;
    p.CardIndex = 3;
    // The second argument says whether the Ethernet page is offered. Without it, an Ethernet
    // record is shown on the serial page with the extended protocol ticked. An ISA record shows no
    // ticked extended protocol.
    const TInterfaceView v = InterfaceViewOf(p, c.offered);
    EXPECT_EQ(v.EePageShown, c.offered) << c.name;
    EXPECT_EQ(v.Page, c.page) << c.name;
    EXPECT_EQ(v.TickExtendedProtocol, c.tickEp) << c.name;
    // An Ethernet record's host and TCP port never reach the serial fields.
    EXPECT_EQ(v.HasSerialPort, c.serialFields) << c.name;
    EXPECT_EQ(v.Port, c.serialFields ? "/dev/ttyUSB2" : "") << c.name;
    EXPECT_EQ(v.BaudRate, c.serialFields ? "115200" : "") << c.name;
    // IOAdress 0x340 shows as address index 2.
    EXPECT_EQ(v.IOAddressIndex, 2) << c.name;
    EXPECT_EQ(v.CardIndex, 3) << c.name;
  }

  // Values the controls cannot show: no baud rate keeps the shown one, an
  // unknown address selects nothing, the card index is kept in 0..7.
  TConnectPars odd;
  odd.InterfaceType = kIfaceSerial;
  odd.BaudRate = 0;
  odd.IOAdress = 0x1234;
  odd.CardIndex = 12;
  TInterfaceView v = InterfaceViewOf(odd, false);
  EXPECT_EQ(v.BaudRate, "");
  EXPECT_EQ(v.IOAddressIndex, -1);
  // The card index is clamped: 12 gives kMaxCardIndex and -4 gives 0.
  EXPECT_EQ(v.CardIndex, kMaxCardIndex);
  odd.CardIndex = -4;
  EXPECT_EQ(InterfaceViewOf(odd, false).CardIndex, 0);
}

TEST(ConnectChoice, TransferModeAndTheOutcomeOfAConnection) {
  for (int32_t mode : {0, 1, 2}) {
    const TTransferView v = TransferViewOf(mode);
    // For modes 0 to 2, TransferViewOf and TransferModeOf undo each other. An unticked transfer
    // gives 0 whatever the direction, and an unknown mode shows unticked.
    EXPECT_EQ(TransferModeOf(v.Transfer, v.ReadFromController), mode);
  }
  EXPECT_EQ(TransferModeOf(false, true), 0);  // no direction without the tick
  EXPECT_FALSE(TransferViewOf(7).Transfer);

  TConnectPars ok;
  TConnectPars failed;
  failed.Result = kErrConnect;
  // A connection counts as made only with a zero return code, a zero Result in the record and the
  // third argument true.
  EXPECT_TRUE(ConnectionMade(0, ok, true));
  EXPECT_FALSE(ConnectionMade(kErrConnect, ok, true));
  EXPECT_FALSE(ConnectionMade(0, failed, true));
  EXPECT_FALSE(ConnectionMade(0, ok, false));
}

TEST(ConnectChoice, EthernetControlLinesGiveOrLeaveTheAxes) {
  // The two commands come in reverse order for the two directions. The eeaxis line ends in CR and
  // the autostatus line in CRLF.
  EXPECT_EQ(EthernetControlCommands(true), (std::vector<std::string>{"!eeaxis 0\r", "!autostatus 1\r\n"}));
  EXPECT_EQ(EthernetControlCommands(false), (std::vector<std::string>{"!autostatus 0\r\n", "!eeaxis 1\r"}));
}

class ConnectChoiceSettings : public ::testing::Test {
 protected:
  // Each test gets a new ini file in its own temporary folder.
  test::TempDir dir;
  TMyIniFile ini{dir.file("Ortax6.ini")};
};

TEST_F(ConnectChoiceSettings, DamagedValuesReadAsTheirDefaults) {
  // Missing keys read as their defaults.
  EXPECT_EQ(ReadTransferMode(ini), 0);
  EXPECT_FALSE(ReadExtendedProtocol(ini));
  EXPECT_FALSE(ReadLoginDone(ini));
  EXPECT_FALSE(EthernetOffered(ini));
  EXPECT_EQ(ReadEthernetHost(ini), kDefaultEthernetHost);

  struct {
    const char* sendPars;
    int32_t mode;
  } const modes[] = {{"1", 1}, {"2", 2}, {"3", 0}, {"-1", 0}, {"x", 0}};
  // Only 1 and 2 are read as themselves; other numbers and non-numbers read as mode 0.
  for (const auto& m : modes) {
    ini.WriteString("Options", "SendPars", m.sendPars);
    EXPECT_EQ(ReadTransferMode(ini), m.mode) << m.sendPars;
  }
  struct {
    const char* secure;
    bool loginDone;
  } const logins[] = {{"0", true}, {"1", false}, {"yes", false}};
  // Only "0" under Secure means the login is done.
  for (const auto& l : logins) {
    ini.WriteString("TConnectForm", "Secure", l.secure);
    EXPECT_EQ(ReadLoginDone(ini), l.loginDone) << l.secure;
  }
  struct {
    const char* value;
    bool offered;
  } const paths[] = {{"0", false}, {" 0 ", false}, {"1", true}, {"2", true}};
  // Any number other than 0 offers Ethernet, with blanks around it ignored.
  for (const auto& p : paths) {
    ini.WriteString("Interface", "Bahnsteuerung", p.value);
    EXPECT_EQ(EthernetOffered(ini), p.offered) << p.value;
  }
  // Only the value 1 turns the extended protocol on; "2" does not.
  ini.WriteString("Options", "EProt", "2");
  EXPECT_FALSE(ReadExtendedProtocol(ini));
}

TEST_F(ConnectChoiceSettings, TheDialogAndTheMainWindowShareTheirKeys) {
  // What the dialog stores after connecting is what the main window reads,
  // and what the main window writes back the dialog reads again.
  WriteTransferMode(ini, 2);
  WriteExtendedProtocol(ini, true);
  EXPECT_EQ(ini.ReadInteger("Options", "SendPars", -1), 2);
  EXPECT_EQ(ini.ReadInteger("Options", "EProt", -1), 1);
  TMainSettings s = ReadMainSettings(ini);
  EXPECT_EQ(s.SendPars, 2);
  s.SendPars = 1;
  // WriteMainSettings writes SendPars under Options, the key ReadTransferMode reads. EProt keeps
  // the 1 written above.
  WriteMainSettings(ini, s, "6.0.8.0");
  EXPECT_EQ(ReadTransferMode(ini), 1);
  EXPECT_TRUE(ReadExtendedProtocol(ini));  // not the main window's key

  // The host is read back without the surrounding blanks.
  WriteEthernetHost(ini, "  10.1.2.3:9001 ");
  EXPECT_EQ(ReadEthernetHost(ini), "10.1.2.3:9001");
}

}  // namespace
}  // namespace ortax
