// The device monitor on temporary folders: devices that come and go are
// reported, a folder that appears later is watched from then on, a monitor
// without any folder looks every poll period, and nothing is reported once
// the monitor is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/DeviceMonitor.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace ortax::platform {
namespace {

namespace fs = std::filesystem;
using test::WaitUntil;

constexpr int kQuietMs = 20;
constexpr int kWaitMs = 10000;

class DeviceMonitorTest : public ::testing::Test {
 protected:
  // Runs `change` and waits until it has been reported.
  bool Reported(const std::function<void()>& change) {
    const int before = reports;
    change();
    return WaitUntil([&] { return reports > before; }, kWaitMs);
  }

  test::TempDir dir;
  std::atomic<int> reports{0};
};

TEST_F(DeviceMonitorTest, DevicesThatComeAndGoAreReported) {
  const std::string dev = dir.file("dev");
  fs::create_directories(dev);
  TDeviceMonitor monitor({dev}, [this] { ++reports; }, kQuietMs);
  ASSERT_TRUE(monitor.UsesInotify()) << monitor.Error();
  EXPECT_EQ(monitor.WatchedFolders(), 1);

  EXPECT_TRUE(Reported([&] { test::WriteFileBytes(dev + "/ttyUSB0", ""); }));
  EXPECT_TRUE(Reported([&] { fs::permissions(dev + "/ttyUSB0", fs::perms::owner_read); }));
  EXPECT_TRUE(Reported([&] { fs::rename(dev + "/ttyUSB0", dev + "/ttyUSB1"); }));
  EXPECT_TRUE(Reported([&] { fs::remove(dev + "/ttyUSB1"); }));
}

TEST_F(DeviceMonitorTest, AFolderThatAppearsLaterIsWatchedFromThen) {
  const std::string dev = dir.file("dev");
  const std::string byId = dir.file("dev/serial/by-id");
  fs::create_directories(dev);
  TDeviceMonitor monitor({dev, byId}, [this] { ++reports; }, kQuietMs);
  ASSERT_TRUE(monitor.UsesInotify()) << monitor.Error();
  EXPECT_EQ(monitor.WatchedFolders(), 1);

  // The first adapter brings /dev/serial/by-id with it.
  EXPECT_TRUE(Reported([&] { fs::create_directories(byId); }));
  // Any later change in /dev has the monitor look for it at the latest.
  EXPECT_TRUE(Reported([&] { test::WriteFileBytes(dev + "/ttyUSB0", ""); }));
  EXPECT_TRUE(WaitUntil([&] { return monitor.WatchedFolders() == 2; }, kWaitMs));
  EXPECT_TRUE(Reported([&] { fs::create_symlink(dev + "/ttyUSB0", byId + "/usb-Acme-if00"); }));

  // The last adapter takes it away again; it is watched again once back.
  EXPECT_TRUE(Reported([&] { fs::remove_all(dir.file("dev/serial")); }));
  EXPECT_TRUE(WaitUntil([&] { return monitor.WatchedFolders() == 1; }, kWaitMs));
  fs::create_directories(byId);
  EXPECT_TRUE(Reported([&] { test::WriteFileBytes(dev + "/ttyUSB1", ""); }));
  EXPECT_TRUE(WaitUntil([&] { return monitor.WatchedFolders() == 2; }, kWaitMs));
  EXPECT_TRUE(Reported([&] { test::WriteFileBytes(byId + "/usb-Acme-if01", ""); }));
}

TEST_F(DeviceMonitorTest, WithoutAnyFolderItLooksEveryPollPeriod) {
  const std::string dev = dir.file("dev");
  TDeviceMonitor monitor({dev}, [this] { ++reports; }, kQuietMs, 10);
  EXPECT_EQ(monitor.WatchedFolders(), 0);
  EXPECT_TRUE(WaitUntil([&] { return reports >= 3; }, kWaitMs));
  if (!monitor.UsesInotify()) return;
  // Once the folder exists it is watched and reports follow changes.
  fs::create_directories(dev);
  EXPECT_TRUE(WaitUntil([&] { return monitor.WatchedFolders() == 1; }, kWaitMs));
  EXPECT_TRUE(Reported([&] { test::WriteFileBytes(dev + "/ttyACM0", ""); }));
}

TEST_F(DeviceMonitorTest, NothingIsReportedOnceTheMonitorIsGone) {
  const std::string dev = dir.file("dev");
  fs::create_directories(dev);
  {
    // A report that takes its time while the monitor is destroyed ends
    // first; the destructor does not return before.
    std::atomic<bool> inReport{false};
    TDeviceMonitor monitor(
        {dev},
        [&] {
          inReport = true;
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          ++reports;
          inReport = false;
        },
        0);
    test::WriteFileBytes(dev + "/ttyUSB0", "");
    ASSERT_TRUE(WaitUntil([&] { return inReport.load() || reports > 0; }, kWaitMs));
  }
  const int afterDestruction = reports;
  EXPECT_EQ(afterDestruction, 1);
  test::WriteFileBytes(dev + "/ttyUSB1", "");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(reports, afterDestruction);
}

}  // namespace
}  // namespace ortax::platform
