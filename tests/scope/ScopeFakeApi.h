// A scripted controller for the oscilloscope model: the recording stand-in
// of the API whose trigger level, channel scale and record request answer
// like a controller (the level is kept in whole controller units).
#pragma once

#include <cmath>
#include <map>
#include <string>

#include "link/VantikConfigFakeApi.h"

namespace ortax::scope::test {

class TScopeApi : public ortax::test::TRecordingApi {
 public:
  double StoredLevel = 0;
  double ChanScaleAnswer = 1;
  bool RecordOnAnswer = true;
  // Replies of SendString by command; a missing command fails with 4005.
  std::map<std::string, std::string> Replies;

  TScopeApi() {
    OnSendString = [this](const std::string& cmd, bool, int32_t, std::string& reply) {
      auto it = Replies.find(cmd);
      if (it == Replies.end()) return 4005;
      reply = it->second;
      return 0;
    };
  }
  int32_t SetOsziTriggerLevel(double v) override {
    const int32_t r = Call("SetOsziTriggerLevel", {ortax::test::FakeTxt(v)});
    if (r == 0) StoredLevel = std::round(v);
    return r;
  }
  int32_t GetOsziTriggerLevel(double& v) override {
    const int32_t r = Call("GetOsziTriggerLevel", {});
    if (r == 0) v = StoredLevel;
    return r;
  }
  int32_t GetOsziChanScaler(int32_t index, double& v) override {
    const int32_t r = Call("GetOsziChanScaler", {ortax::test::FakeTxt(index)});
    if (r == 0) v = ChanScaleAnswer;
    return r;
  }
  int32_t SetOsziRecordOn(bool& started) override {
    const int32_t r = Call("SetOsziRecordOn", {});
    started = RecordOnAnswer;
    return r;
  }
};

}  // namespace ortax::scope::test
