// The serial ports of this computer for the connect dialog: which devices
// really are serial ports, a description of each, and whether another
// program holds one.
//
// A port is offered when /sys/class/tty/<name> has a device behind it, the
// serial core does not report it as a port without hardware (type 0), and
// /dev/<name> exists (ttyS*, ttyUSB*, ttyACM*, ttyAMA*, ...). USB adapters
// are described by the maker, product and ids of their USB device, or by
// their /dev/serial/by-id name; other ports by their driver.
#pragma once

#include <string>
#include <vector>

namespace ortax::platform {

// Where the scan looks; tests point it at a fixture.
struct TSerialScanRoots {
  std::string SysClassTty = "/sys/class/tty";
  std::string Dev = "/dev";
  std::string SerialById = "/dev/serial/by-id";
  // Folders of the "LCK..<name>" lock files other programs leave.
  std::vector<std::string> LockDirs{"/var/lock", "/run/lock"};
};

struct TSerialPortInfo {
  std::string Path;         // "/dev/ttyUSB0"
  std::string Description;  // "FTDI FT232R USB UART (0403:6001)"; may be empty
  bool InUse = false;       // another program holds it
};

enum class TSerialPortProbe {
  Free,     // could be opened and nobody holds it
  InUse,    // busy, in exclusive mode, locked, or refused otherwise
  Missing,  // no such device (or no hardware behind it)
};

// Opens the port for a moment (read/write, non-blocking, not as the
// controlling terminal) to see whether it is there and whether someone
// holds it: refused as busy, in exclusive mode (TIOCEXCL), locked with
// flock, or named by a lock file of a live process. Any other refusal
// counts as in use, as the port cannot be taken. "COMn" means
// /dev/ttyS(n-1).
TSerialPortProbe ProbeSerialPort(const std::string& portName, const TSerialScanRoots& roots = {});

// The serial ports, in natural order of their names (ttyS2 before ttyS10).
// The port of the current connection (when not empty) is not probed, as
// this program holds it; it is added when the scan does not find it (a
// pseudo-terminal, for example) and the device exists.
std::vector<TSerialPortInfo> ListSerialPorts(const std::string& currentPort = "",
                                             const TSerialScanRoots& roots = {});

// Two port names for the same device ("COM1" and "/dev/ttyS0", a
// /dev/serial/by-id link and its device).
bool SamePort(const std::string& a, const std::string& b);

// The list entry of a port: the name, with " used!" after it when another
// program holds it, unless it is the port of the current connection.
std::string DisplayName(const std::string& port, bool inUse, bool isCurrentConnection);
// The port of a list entry or a typed name: trimmed, without a trailing
// " used!". A port chosen from the list never carries the mark into the
// connection.
std::string PortFromDisplayName(const std::string& text);

// ---- the list the connect dialog shows -------------------------------------------

// One entry of the shown list.
struct TPortEntry {
  std::string Text;         // DisplayName(): the port, " used!" when another program holds it
  std::string Description;  // shown as the entry's tip; may be empty
  bool operator==(const TPortEntry&) const = default;
};

// What the list is made for.
struct TPortListRequest {
  // A connection is open (over any interface). While connected only the
  // scan is listed.
  bool Connected = false;
  // The port of the open serial connection; empty otherwise. It is listed
  // plainly, never probed.
  std::string CurrentPort;
  // The port of the stored connection record (serial records only).
  std::string StoredPort;
  // What the port box shows now (a list entry or a typed name).
  std::string ShownText;
};

// Which entry shows a port.
struct TPortSelection {
  int Index = -1;        // the entry to select, -1 for none
  std::string EditText;  // with Index -1: the name to leave in the box ("" = nothing)
};

// The entry for `port` (by SamePort, so "COM1" finds "/dev/ttyS0" and a
// by-id link its device). An empty port selects the first entry (none when
// the list is empty). A port that is not listed stays named in the box:
// another device is never swapped in by itself.
TPortSelection SelectPortEntry(const std::vector<std::string>& entryTexts, const std::string& port);

struct TPortListUpdate {
  // The new list differs from the shown one (texts or tips): replace it
  // and apply Selection. Otherwise the box is left alone.
  bool Changed = false;
  std::vector<TPortEntry> Entries;
  TPortSelection Selection;
};

// Merges a new scan with the shown list. The port the operator wants is
// the one the box shows (without its mark), else the stored one. While not
// connected, the stored and the wanted port are listed too when they exist
// though the scan does not know them (a pseudo-terminal, a typed device),
// marked when another program holds them. The wanted port stays chosen.
TPortListUpdate MergePortList(const std::vector<TPortEntry>& shown, const std::vector<TSerialPortInfo>& scanned,
                              const TPortListRequest& request, const TSerialScanRoots& roots = {});

}  // namespace ortax::platform
