// The route of the API's oscilloscope data to the one receiver attached now.
#include "app/OsziRoute.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "link/VKComm.h"

namespace ortax {
namespace {

TEST(OsziRoute, PassesDataToTheAttachedReceiverOnlyAndLeavesTheApiClean) {
  TVantikControl api;
  std::vector<std::string> got;
  {
    TOsziRoute route;
    route.Install(&api);
    api.DeliverOszi(1, "dropped");  // no receiver yet
    EXPECT_EQ(route.DroppedBlocks(), 1u);
    route.Attach([&got](int32_t code, const std::string& text) { got.push_back(std::to_string(code) + text); });
    api.DeliverOszi(3, "header");
    api.DeliverOszi(1, "block");
    route.Detach();
    api.DeliverOszi(1, "late");
    // A receiver that throws does not reach the delivering thread.
    route.Attach([](int32_t, const std::string&) { throw std::runtime_error("receiver failed"); });
    EXPECT_NO_THROW(api.DeliverOszi(1, "x"));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"3header", "1block"}));
  api.DeliverOszi(1, "after the route is gone");  // must not reach the freed route
}

TEST(OsziRoute, DetachWaitsForTheDeliveryInProgress) {
  TOsziRoute route;
  std::atomic<bool> inside{false}, release{false}, detached{false};
  route.Attach([&](int32_t, const std::string&) {
    inside = true;
    while (!release) std::this_thread::yield();
  });
  std::thread delivering([&] { route.Deliver(1, "block"); });
  while (!inside) std::this_thread::yield();
  std::thread detaching([&] {
    route.Detach();
    detached = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(detached) << "Detach returned while the receiver was still running";
  release = true;
  delivering.join();
  detaching.join();
  EXPECT_TRUE(detached);
  EXPECT_FALSE(route.Attached());
}

}  // namespace
}  // namespace ortax
