// The parameter tree's way to the controller through the application's
// keyword layer (TVkHandler): queries and command lines, recording for the
// configuration export, and the API object's axis count command.
#pragma once

#include <functional>

#include "app/VkHandler.h"
#include "config_tree/ParamChannel.h"

namespace ortax {

// A query the controller answered "ERR n" fails with this + n (the link's
// codes of controller errors).
inline constexpr int32_t kControllerErrorBase = 4100;

class TVkParamChannel : public TParamChannel {
 public:
  explicit TVkParamChannel(TVkHandler& vk) : vk_(vk) {}

  int32_t Query(const std::string& command, std::string& reply, int timeoutMs) override;
  int32_t Send(const std::string& line) override;
  bool RecordOnly() const override { return vk_.RecordOnly; }
  bool IsConnected() const override;
  // The link's transports drop every reply that comes after its query timed
  // out before they write the next command, so no stale reply can answer
  // a later query; there is nothing left to clear here.
  void ClearInput() override {}
  // Through the API object, which also takes the new axis count over; only
  // recorded while recording.
  int32_t ConfigMaxAxes(int count) override;
  void DimensionWritten(int axisNumber) override {
    if (OnDimensionWritten) OnDimensionWritten(axisNumber);
  }
  void Entering(const TTreeEntry& node) override {
    if (OnEntering) OnEntering(node);
  }
  bool Cancelled() const override { return CancelRequested && CancelRequested(); }
  void StartTrace() override { vk_.StartRecording(); }
  bool StopTrace(const std::string& fileName, std::string& error) override {
    return vk_.StopRecording(fileName, &error);
  }
  bool StartRecording() override;
  bool StopRecording(const std::string& fileName, std::string& error) override;

  // While it answers true, no query or line goes out: each answers 4009
  // (aborted), so that a tree operation ends at its next exchange.
  std::function<bool()> CancelRequested;
  std::function<void(int)> OnDimensionWritten;
  std::function<void(const TTreeEntry&)> OnEntering;

 private:
  TVkHandler& vk_;
};

}  // namespace ortax
