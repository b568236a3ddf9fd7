/*
 * Finds serial ports under the sysfs tty folder and the /dev folder named in TSerialScanRoots,
 * tells free from busy ones, and turns the result into display entries. ListSerialPorts filters
 * sysfs entries, probes each with ProbeSerialPort (lock files, then open, exclusive mode and
 * flock), adds a description and sorts by NaturalKey. DisplayName and PortFromDisplayName add and
 * strip the " used!" mark, and SamePort compares names through SerialDevicePath and canonical
 * paths. MergePortList joins a scan with the stored and shown ports and picks the entry to select.
 */
#include "platform/SerialPortList.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>

#include "platform/SerialPort.h"

namespace ortax::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsedMark = " used!";

std::string Trim(const std::string& s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// The first line of a small file (sysfs attributes, lock files), trimmed.
std::string ReadFirstLine(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::string line;
  std::getline(in, line);
  return Trim(line);
}

bool ProcessAlive(long pid) {
  // This process's own id is excluded, so a lock file it wrote does not mark its port as in use.
  if (pid <= 0 || pid == static_cast<long>(::getpid())) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// A "LCK..<name>" file of a live process other than this one. The process
// id is written as text or, by older programs, as a binary integer.
bool LockedByLockFile(const std::string& deviceName, const std::vector<std::string>& lockDirs) {
  for (const auto& dir : lockDirs) {
    const fs::path file = fs::path(dir) / ("LCK.." + deviceName);
    std::ifstream in(file, std::ios::binary);
    if (!in) continue;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    long pid = 0;
    const std::string text = Trim(bytes);
    // Text ids are limited to nine digits so stol cannot overflow; a four-byte file that is not
    // all digits is read as a binary id in host byte order, and anything else leaves pid 0, which
    // ProcessAlive rejects.
    if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      if (text.size() <= 9) pid = std::stol(text);
    } else if (bytes.size() == sizeof(int32_t)) {
      int32_t binary = 0;
      std::memcpy(&binary, bytes.data(), sizeof binary);
      pid = binary;
    }
    if (ProcessAlive(pid)) return true;
  }
  return false;
}

// Names compare by their text before the trailing number, then by the
// number: ttyS2 comes before ttyS10.
std::tuple<std::string, long, std::string> NaturalKey(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  size_t d = name.size();
  while (d > 0 && std::isdigit(static_cast<unsigned char>(name[d - 1]))) --d;
  // A trailing run longer than nine digits gets -1 rather than an overflowing stol; the full name
  // breaks ties such as ttyS2 against ttyS02, which share ("ttyS", 2).
  long number = -1;
  if (d < name.size() && name.size() - d <= 9) number = std::stol(name.substr(d));
  return {name.substr(0, d), number, name};
}

std::string UsbDescription(const fs::path& device) {
  std::error_code ec;
  fs::path dir = fs::canonical(device, ec);
  if (ec) return {};
  // Climbs at most eight levels from the resolved device to the first folder with idVendor;
  // manufacturer "Maker", product "Cable" and ids 1234 and abcd give "Maker Cable (1234:abcd)".
  for (int up = 0; up < 8 && !dir.empty() && dir != dir.root_path(); ++up, dir = dir.parent_path()) {
    if (!fs::exists(dir / "idVendor", ec)) continue;
    std::string text = ReadFirstLine(dir / "manufacturer");
    const std::string product = ReadFirstLine(dir / "product");
    if (!product.empty()) text += (text.empty() ? "" : " ") + product;
    const std::string vendorId = ReadFirstLine(dir / "idVendor");
    const std::string productId = ReadFirstLine(dir / "idProduct");
    if (!vendorId.empty() || !productId.empty()) {
      text += (text.empty() ? "(" : " (") + vendorId + ":" + productId + ")";
    }
    return text;
  }
  return {};
}

std::string DriverName(const fs::path& device) {
  std::error_code ec;
  const fs::path driver = fs::canonical(device / "driver", ec);
  return ec ? std::string() : driver.filename().string();
}

// Device path (canonical) -> its /dev/serial/by-id name.
std::map<std::string, std::string> ByIdNames(const std::string& folder) {
  std::map<std::string, std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    const fs::path target = fs::canonical(it->path(), ec2);
    // emplace keeps the first link met when several point to the same device.
    if (!ec2) names.emplace(target.string(), it->path().filename().string());
  }
  return names;
}

}  // namespace

TSerialPortProbe ProbeSerialPort(const std::string& portName, const TSerialScanRoots& roots) {
  const std::string path = SerialDevicePath(portName);
  if (path.empty()) return TSerialPortProbe::Missing;
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  // Resolving links lets a by-id link be checked against the lock file named after the device it
  // points to; when that fails the path is used as it stands.
  if (ec) real = path;
  if (LockedByLockFile(real.filename().string(), roots.LockDirs)) return TSerialPortProbe::InUse;

  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    // These errors mean no device behind the path; any other refusal, such as EBUSY from another
    // owner's TIOCEXCL or EACCES, counts as in use.
    if (e == ENOENT || e == ENODEV || e == ENXIO || e == EIO || e == ENOTDIR) return TSerialPortProbe::Missing;
    return TSerialPortProbe::InUse;
  }
  bool inUse = false;
#ifdef TIOCGEXCL
  // Exclusive mode keeps other users out, but not the super-user: ask.
  int exclusive = 0;
  if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) inUse = true;
#endif
  if (!inUse) {
    // Only EWOULDBLOCK, a lock held elsewhere, means in use; other flock errors leave the port
    // free, and a lock taken here is dropped at once.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      inUse = errno == EWOULDBLOCK;
    } else {
      ::flock(fd, LOCK_UN);
    }
  }
  while (::close(fd) != 0 && errno == EINTR) {
  }
  return inUse ? TSerialPortProbe::InUse : TSerialPortProbe::Free;
}

std::vector<TSerialPortInfo> ListSerialPorts(const std::string& currentPort, const TSerialScanRoots& roots) {
  std::vector<TSerialPortInfo> ports;
  const auto byId = ByIdNames(roots.SerialById);
  bool currentListed = false;
  std::error_code ec;
  for (fs::directory_iterator it(roots.SysClassTty, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path dir = it->path();
    const std::string name = dir.filename().string();
    std::error_code ec2;
    if (!fs::exists(dir / "device", ec2)) continue;  // virtual terminals, pseudo-terminals
    // The serial core registers ports without hardware as type 0.
    if (fs::exists(dir / "type", ec2) && ReadFirstLine(dir / "type") == "0") continue;
    const std::string path = (fs::path(roots.Dev) / name).string();
    if (!fs::exists(path, ec2)) continue;

    TSerialPortInfo info;
    info.Path = path;
    // The current port is not probed, since opening it again could be refused by this process's
    // own exclusive hold.
    if (!currentPort.empty() && SamePort(path, currentPort)) {
      currentListed = true;
    } else {
      const TSerialPortProbe probe = ProbeSerialPort(path, roots);
      if (probe == TSerialPortProbe::Missing) continue;
      info.InUse = probe == TSerialPortProbe::InUse;
    }
    info.Description = UsbDescription(dir / "device");
    // Description order: USB text, then the by-id link name, then the driver name.
    if (info.Description.empty()) {
      const fs::path real = fs::canonical(path, ec2);
      const auto found = ec2 ? byId.end() : byId.find(real.string());
      info.Description = found != byId.end() ? found->second : DriverName(dir / "device");
    }
    ports.push_back(std::move(info));
  }
  std::sort(ports.begin(), ports.end(), [](const TSerialPortInfo& a, const TSerialPortInfo& b) {
    return NaturalKey(a.Path) < NaturalKey(b.Path);
  });
  // A current port the sysfs scan did not list, such as a pseudo-terminal, is still offered after
  // the sorted entries when its path exists.
  if (!currentPort.empty() && !currentListed) {
    const std::string path = SerialDevicePath(currentPort);
    std::error_code ec2;
    if (!path.empty() && fs::exists(path, ec2)) ports.push_back({path, "", false});
  }
  return ports;
}

bool SamePort(const std::string& a, const std::string& b) {
  const std::string pa = SerialDevicePath(PortFromDisplayName(a));
  const std::string pb = SerialDevicePath(PortFromDisplayName(b));
  // An empty name never matches, not even another empty one.
  if (pa.empty() || pb.empty()) return false;
  if (pa == pb) return true;
  std::error_code ea;
  std::error_code eb;
  const fs::path ca = fs::canonical(pa, ea);
  const fs::path cb = fs::canonical(pb, eb);
  // Canonical paths catch one device under two names, such as a /dev/serial/by-id link and its
  // target; a path that cannot be resolved matches only by text.
  return !ea && !eb && ca == cb;
}

std::string DisplayName(const std::string& port, bool inUse, bool isCurrentConnection) {
  return inUse && !isCurrentConnection ? port + kUsedMark : port;
}

std::string PortFromDisplayName(const std::string& text) {
  std::string port = Trim(text);
  const std::string mark = Trim(kUsedMark);  // "used!", after a blank
  // Repeated marks are all stripped, each needing whitespace before it: "ttyS0 used! used!" gives
  // "ttyS0", while "xused!" and a bare "used!" stay as they are.
  while (port.size() > mark.size() && port.compare(port.size() - mark.size(), mark.size(), mark) == 0 &&
         std::isspace(static_cast<unsigned char>(port[port.size() - mark.size() - 1]))) {
    port = Trim(port.substr(0, port.size() - mark.size()));
  }
  return port;
}

TPortSelection SelectPortEntry(const std::vector<std::string>& entryTexts, const std::string& port) {
  TPortSelection sel;
  for (size_t i = 0; i < entryTexts.size(); ++i) {
    if (SamePort(PortFromDisplayName(entryTexts[i]), port)) {
      sel.Index = static_cast<int>(i);
      return sel;
    }
  }
  // With no match, an empty port selects the first entry (-1 for an empty list), and any other
  // port goes into the edit text instead of an index.
  if (port.empty()) {
    sel.Index = entryTexts.empty() ? -1 : 0;
    return sel;
  }
  sel.EditText = port;
  return sel;
}

TPortListUpdate MergePortList(const std::vector<TPortEntry>& shown, const std::vector<TSerialPortInfo>& scanned,
                              const TPortListRequest& request, const TSerialScanRoots& roots) {
  std::vector<TSerialPortInfo> ports = scanned;
  // A port named in the shown text wins over the stored one.
  std::string wanted = PortFromDisplayName(request.ShownText);
  if (wanted.empty()) wanted = request.StoredPort;

  if (!request.Connected) {
    // When both names are the same port, the first pass appends it and the second finds it listed,
    // so it is added once; ports that probe as missing are left out.
    for (const std::string& extra : {request.StoredPort, wanted}) {
      if (extra.empty()) continue;
      const bool listed = std::any_of(ports.begin(), ports.end(),
                                      [&](const TSerialPortInfo& p) { return SamePort(p.Path, extra); });
      if (listed) continue;
      const TSerialPortProbe probe = ProbeSerialPort(extra, roots);
      if (probe == TSerialPortProbe::Missing) continue;
      ports.push_back({SerialDevicePath(extra), {}, probe == TSerialPortProbe::InUse});
    }
  }

  TPortListUpdate update;
  std::vector<std::string> texts;
  for (const auto& p : ports) {
    const bool isCurrent = !request.CurrentPort.empty() && SamePort(p.Path, request.CurrentPort);
    update.Entries.push_back({DisplayName(p.Path, p.InUse, isCurrent), p.Description});
    texts.push_back(update.Entries.back().Text);
  }
  // A selection is worked out only when the entries differ from the shown ones.
  update.Changed = update.Entries != shown;
  if (update.Changed) update.Selection = SelectPortEntry(texts, wanted);
  return update;
}

}  // namespace ortax::platform
