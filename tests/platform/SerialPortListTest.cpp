// The serial port list: which tty devices count as ports, their
// descriptions and order, whether another program holds one (exclusive
// mode, flock, lock files), and the " used!" mark of the list entries.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

#include "platform/SerialPortList.h"
#include "support/TempDir.h"

namespace ortax::platform {
namespace {

namespace fs = std::filesystem;

TEST(SerialPortList, UsedMarkIsShownForOthersPortsAndNeverReachesTheConnection) {
  EXPECT_EQ(DisplayName("/dev/ttyUSB0", true, false), "/dev/ttyUSB0 used!");
  EXPECT_EQ(DisplayName("/dev/ttyUSB0", true, true), "/dev/ttyUSB0");
  EXPECT_EQ(DisplayName("/dev/ttyUSB0", false, false), "/dev/ttyUSB0");

  struct Case {
    const char* text;
    const char* port;
  };
  for (const Case& c : {
           Case{"/dev/ttyUSB0 used!", "/dev/ttyUSB0"},
           Case{"  COM3 used!  ", "COM3"},
           Case{"COM3", "COM3"},
           Case{"/dev/ttyS0 used! used!", "/dev/ttyS0"},
           Case{"/dev/xused!", "/dev/xused!"},  // part of the name, not the mark
           Case{"used!", "used!"},
           Case{"", ""},
       }) {
    EXPECT_EQ(PortFromDisplayName(c.text), c.port) << c.text;
  }
  EXPECT_EQ(PortFromDisplayName(DisplayName("/dev/ttyACM1", true, false)), "/dev/ttyACM1");
}

TEST(SerialPortList, SamePortAcrossNamesAndLinks) {
  EXPECT_TRUE(SamePort("COM1", "/dev/ttyS0"));
  EXPECT_TRUE(SamePort("ttyS0", "/dev/ttyS0"));
  EXPECT_TRUE(SamePort("/dev/ttyS0 used!", "COM1"));
  EXPECT_FALSE(SamePort("COM2", "/dev/ttyS0"));
  EXPECT_FALSE(SamePort("", ""));

  test::TempDir dir;
  test::WriteFileBytes(dir.file("dev0"), "");
  fs::create_symlink(dir.file("dev0"), dir.file("link0"));
  EXPECT_TRUE(SamePort(dir.file("link0"), dir.file("dev0")));
}

// A pseudo-terminal: the test holds its slave side open.
class Pty {
 public:
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    if (const char* name = ::ptsname(master_)) slave_ = name;
    slaveFd_ = ::open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  }
  ~Pty() {
    if (slaveFd_ >= 0) ::close(slaveFd_);
    if (master_ >= 0) ::close(master_);
  }
  bool ok() const { return slaveFd_ >= 0; }
  const std::string& slave() const { return slave_; }
  int slaveFd() const { return slaveFd_; }

 private:
  int master_ = -1;
  int slaveFd_ = -1;
  std::string slave_;
};

// A sysfs and /dev fixture with one USB adapter whose device is `target`.
struct Fixture {
  test::TempDir dir;
  TSerialScanRoots roots;
  explicit Fixture(const std::string& target) {
    roots.SysClassTty = dir.file("sys/class/tty");
    roots.Dev = dir.file("dev");
    roots.SerialById = dir.file("dev/serial/by-id");
    roots.LockDirs = {dir.file("lock")};
    fs::create_directories(roots.SerialById);
    fs::create_directories(roots.LockDirs[0]);
    const fs::path usb = dir.file("sys/devices/usb1/1-1");
    fs::create_directories(usb / "1-1:1.0/ttyUSB0");
    test::WriteFileBytes((usb / "idVendor").string(), "1234\n");
    test::WriteFileBytes((usb / "idProduct").string(), "abcd\n");
    test::WriteFileBytes((usb / "manufacturer").string(), "Acme\n");
    test::WriteFileBytes((usb / "product").string(), "Widget UART\n");
    fs::create_directories(roots.SysClassTty + "/ttyUSB0");
    fs::create_directory_symlink(usb / "1-1:1.0", roots.SysClassTty + "/ttyUSB0/device");
    fs::create_symlink(target, roots.Dev + "/ttyUSB0");
  }
  std::string Usb() const { return roots.Dev + "/ttyUSB0"; }
};

TEST(SerialPortList, PortHeldByAnotherProgramIsMarkedUsed) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  Fixture fx(pty.slave());
  EXPECT_EQ(ProbeSerialPort(pty.slave(), fx.roots), TSerialPortProbe::Free);

  ASSERT_EQ(::ioctl(pty.slaveFd(), TIOCEXCL), 0);
  EXPECT_EQ(ProbeSerialPort(pty.slave(), fx.roots), TSerialPortProbe::InUse);
  auto ports = ListSerialPorts("", fx.roots);
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].Path, fx.Usb());
  EXPECT_EQ(ports[0].Description, "Acme Widget UART (1234:abcd)");
  EXPECT_TRUE(ports[0].InUse);
  EXPECT_EQ(DisplayName(ports[0].Path, ports[0].InUse, false), fx.Usb() + " used!");

  // The current connection's port is not probed and carries no mark.
  ports = ListSerialPorts(fx.Usb(), fx.roots);
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_FALSE(ports[0].InUse);

  ASSERT_EQ(::ioctl(pty.slaveFd(), TIOCNXCL), 0);
  EXPECT_EQ(ProbeSerialPort(fx.Usb(), fx.roots), TSerialPortProbe::Free);

  ASSERT_EQ(::flock(pty.slaveFd(), LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(ProbeSerialPort(fx.Usb(), fx.roots), TSerialPortProbe::InUse);
  ::flock(pty.slaveFd(), LOCK_UN);

  // A lock file counts while its process lives.
  const std::string name = fs::path(pty.slave()).filename().string();
  test::WriteFileBytes(fx.roots.LockDirs[0] + "/LCK.." + name, "     " + std::to_string(::getppid()) + "\n");
  EXPECT_EQ(ProbeSerialPort(fx.Usb(), fx.roots), TSerialPortProbe::InUse);
  test::WriteFileBytes(fx.roots.LockDirs[0] + "/LCK.." + name, "2147483646\n");
  EXPECT_EQ(ProbeSerialPort(fx.Usb(), fx.roots), TSerialPortProbe::Free);

  EXPECT_EQ(ProbeSerialPort(fx.dir.file("dev/ttyUSB9"), fx.roots), TSerialPortProbe::Missing);
}

TEST(SerialPortList, OnlyDevicesWithHardwareInNaturalOrder) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  Fixture fx(pty.slave());
  const std::string sys = fx.roots.SysClassTty;
  const fs::path platformDev = fx.dir.file("sys/devices/platform/serial8250");
  fs::create_directories(platformDev);
  fs::create_directories(fx.dir.file("sys/bus/platform/drivers/serial8250"));
  fs::create_directory_symlink(fx.dir.file("sys/bus/platform/drivers/serial8250"), platformDev / "driver");
  // ttyS1 has no hardware (type 0); tty0 is a virtual terminal; ttyACM0 has
  // no device node; ttyS2 and ttyS10 sort by number.
  for (const auto& [name, type] : std::vector<std::pair<std::string, std::string>>{
           {"ttyS10", "4"}, {"ttyS1", "0"}, {"ttyS2", "4"}}) {
    fs::create_directories(sys + "/" + name);
    fs::create_directory_symlink(platformDev, sys + "/" + name + "/device");
    test::WriteFileBytes(sys + "/" + name + "/type", type + "\n");
    test::WriteFileBytes(fx.roots.Dev + "/" + name, "");
  }
  fs::create_directories(sys + "/tty0");
  test::WriteFileBytes(fx.roots.Dev + "/tty0", "");
  fs::create_directories(sys + "/ttyACM0");
  fs::create_directory_symlink(platformDev, sys + "/ttyACM0/device");
  // A second adapter known by its by-id name only.
  fs::create_directories(sys + "/ttyUSB1/device");
  test::WriteFileBytes(fx.roots.Dev + "/ttyUSB1", "");
  fs::create_symlink(fx.roots.Dev + "/ttyUSB1", fx.roots.SerialById + "/usb-Maker_Box_42-if00-port0");

  const auto ports = ListSerialPorts("", fx.roots);
  std::vector<std::string> listed;
  for (const auto& p : ports) listed.push_back(fs::path(p.Path).filename().string() + "=" + p.Description);
  EXPECT_EQ(listed, (std::vector<std::string>{"ttyS2=serial8250", "ttyS10=serial8250",
                                              "ttyUSB0=Acme Widget UART (1234:abcd)",
                                              "ttyUSB1=usb-Maker_Box_42-if00-port0"}));
  for (const auto& p : ports) EXPECT_FALSE(p.InUse) << p.Path;

  // A current connection the scan does not find (a pseudo-terminal) is
  // added at the end; one that does not exist is not.
  Pty other;
  ASSERT_TRUE(other.ok());
  auto withCurrent = ListSerialPorts(other.slave(), fx.roots);
  ASSERT_EQ(withCurrent.size(), ports.size() + 1);
  EXPECT_EQ(withCurrent.back().Path, other.slave());
  EXPECT_FALSE(withCurrent.back().InUse);
  EXPECT_EQ(ListSerialPorts(fx.dir.file("dev/gone"), fx.roots).size(), ports.size());

  TSerialScanRoots nowhere;
  nowhere.SysClassTty = fx.dir.file("missing");
  EXPECT_TRUE(ListSerialPorts("", nowhere).empty());
}

// ---- the list the connect dialog shows ----------------------------------------------

TEST(SerialPortList, TheWantedPortIsSelectedByAnyOfItsNames) {
  const std::vector<std::string> entries{"/dev/ttyS0 used!", "/dev/ttyUSB0"};
  struct Case {
    const char* port;
    int index;
    const char* editText;
  };
  for (const Case& c : {
           Case{"COM1", 0, ""},  // the entry's mark does not hide the port
           Case{"/dev/ttyUSB0", 1, ""},
           Case{"", 0, ""},  // nothing wanted: the first entry
           Case{"/dev/ttyUSB7", -1, "/dev/ttyUSB7"},  // not there now: stays named
       }) {
    const TPortSelection sel = SelectPortEntry(entries, c.port);
    EXPECT_EQ(sel.Index, c.index) << c.port;
    EXPECT_EQ(sel.EditText, c.editText) << c.port;
  }
  EXPECT_EQ(SelectPortEntry({}, "").Index, -1);
}

TEST(SerialPortList, ANewScanIsMergedAndTheChosenPortStaysChosen) {
  Pty held;
  ASSERT_TRUE(held.ok());
  ASSERT_EQ(::ioctl(held.slaveFd(), TIOCEXCL), 0);
  test::TempDir dir;
  const std::string typed = dir.file("ttyTyped");  // a device the scan does not know
  test::WriteFileBytes(typed, "");
  TSerialScanRoots roots;
  roots.LockDirs = {};
  const std::vector<TSerialPortInfo> scan{{"/dev/ttyS0", "serial8250", false}, {"/dev/ttyUSB0", "Acme", true}};

  // Not connected: the stored port (held by another program) and the typed
  // one are listed after the scan; a stored port that is gone is not.
  TPortListRequest request;
  request.StoredPort = held.slave();
  request.ShownText = typed;
  TPortListUpdate update = MergePortList({}, scan, request, roots);
  ASSERT_TRUE(update.Changed);
  EXPECT_EQ(update.Entries, (std::vector<TPortEntry>{{"/dev/ttyS0", "serial8250"},
                                                      {"/dev/ttyUSB0 used!", "Acme"},
                                                      {held.slave() + " used!", ""},
                                                      {typed, ""}}));
  EXPECT_EQ(update.Selection.Index, 3);

  // The same list again: the box is left alone (and keeps what the
  // operator typed meanwhile).
  const std::vector<TPortEntry> shown = update.Entries;
  EXPECT_FALSE(MergePortList(shown, scan, request, roots).Changed);

  // A device goes: the list changes, the wanted port (shown with its mark)
  // stays chosen; the typed device is not wanted any more.
  request.ShownText = held.slave() + " used!";
  update = MergePortList(shown, {scan[1]}, request, roots);
  ASSERT_TRUE(update.Changed);
  ASSERT_EQ(update.Entries.size(), 2u);
  EXPECT_EQ(update.Entries[update.Selection.Index].Text, held.slave() + " used!");

  request.StoredPort = dir.file("gone");
  request.ShownText.clear();
  update = MergePortList({}, scan, request, roots);
  EXPECT_EQ(update.Entries.size(), scan.size());
  EXPECT_EQ(update.Selection.Index, -1);
  EXPECT_EQ(update.Selection.EditText, request.StoredPort);

  // Connected: only the scan; the connection's own port is listed plainly
  // although it is held (by this program).
  TPortListRequest connected;
  connected.Connected = true;
  connected.CurrentPort = "/dev/ttyUSB0";
  connected.StoredPort = "/dev/ttyUSB0";
  connected.ShownText = typed;
  update = MergePortList({}, scan, connected, roots);
  EXPECT_EQ(update.Entries, (std::vector<TPortEntry>{{"/dev/ttyS0", "serial8250"}, {"/dev/ttyUSB0", "Acme"}}));
  EXPECT_EQ(update.Selection.EditText, typed);
}

}  // namespace
}  // namespace ortax::platform
