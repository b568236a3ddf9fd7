#include "app/AutoCommutation.h"

#include <charconv>
#include <chrono>
#include <thread>

#include "app/VkHandler.h"

namespace ortax {

namespace {

bool ParseInt(const std::string& text, int32_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

int32_t SingleAxisOf(int32_t mask) {
  for (int32_t axis = 0; axis < 4; ++axis) {
    if (mask == (1 << axis)) return axis;
  }
  return -1;
}

// States 0, 1, 10..13 and 16 forbid commutating X and Y.
bool ForbidsCommutation(uint8_t s) {
  return s == ASS_PowerOn || s == ASS_NotKonfd || (s >= ASS_ErrAllOff && s <= ASS_SystemError) ||
         s == ASS_Undef;
}

}  // namespace

int32_t TVkHandlerAutoKommLink::Send(const std::string& command) { return handler_.Send(command); }

int32_t TVkHandlerAutoKommLink::Query(const std::string& keyword, std::string& reply, int32_t timeoutMs) {
  return handler_.Query(reply, keyword, timeoutMs);
}

TAutoCommutation::TAutoCommutation(TAutoKommLink& link, const std::array<int32_t, 4>& steps,
                                   int32_t axisCount)
    : link_(link), steps_(steps), axisCount_(axisCount < 0 ? 0 : (axisCount > 4 ? 4 : axisCount)) {}

void TAutoCommutation::Wait(int32_t ms) {
  if (Sleep) {
    Sleep(ms);
  } else if (ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

TAxisStates TAutoCommutation::ReadStates() {
  std::string reply;
  TAxisStates states;
  if (link_.Query("sysstat", reply, QueryTimeoutMs) != 0) reply.clear();
  ParseAxisStates(reply, states);
  return states;
}

bool TAutoCommutation::PollSingle(int32_t axis) {
  const std::string query = "autokomm " + TVkHandler::AxisLetter(axis);
  for (int32_t poll = 0; poll < MaxPolls; ++poll) {
    Wait(PollIntervalMs);
    std::string reply;
    if (link_.Query(query, reply, QueryTimeoutMs) == 0 && reply == "1") return true;
  }
  return false;
}

bool TAutoCommutation::SeveralDone(int32_t mask) {
  std::string status;
  if (link_.Query("statusaxis", status, QueryTimeoutMs) != 0) return false;
  const size_t dot = status.find('.');
  if (dot == std::string::npos) return false;
  const TAxisStates states = ReadStates();
  for (int32_t axis = 0; axis < axisCount_; ++axis) {
    if (!((mask >> axis) & 1)) continue;
    const auto i = static_cast<size_t>(axis);
    if (i >= dot || status[i] == 'M') return false;
    if (states[i] < ASS_PowerReady || states[i] > ASS_JoyStick) return false;
  }
  return true;
}

bool TAutoCommutation::PollSeveral(int32_t mask) {
  for (int32_t poll = 0; poll < MaxPolls; ++poll) {
    Wait(PollIntervalMs);
    if (SeveralDone(mask)) return true;
  }
  return false;
}

TAutoKommResult TAutoCommutation::Run() {
  TAutoKommResult result;
  TAxisStates states = ReadStates();
  result.Readiness = CheckAxisReadiness(states, 15, axisCount_);
  if (!result.Readiness.Ok) {
    result.End = TAutoKommEnd::NotReady;
    result.StatusText = result.Readiness.StatusText;
    return result;
  }
  for (int32_t axis = 0; axis < (axisCount_ > 1 ? 2 : axisCount_); ++axis) {
    const uint8_t s = states[static_cast<size_t>(axis)];
    if (ForbidsCommutation(s)) {
      result.End = TAutoKommEnd::BadState;
      result.StatusText = kTxtAxisStateBad;
      result.Axis = axis;
      result.State = s;
      return result;
    }
  }

  if (OnStatus) OnStatus(kTxtAutoKommRunning);
  std::string reply;
  int32_t previousAutoStatus = 0;
  const bool restore = link_.Query("autostatus", reply, AutoStatusTimeoutMs) == 0 &&
                       ParseInt(reply, previousAutoStatus) && previousAutoStatus != 0;
  link_.Send("!autostatus 0");

  const int32_t present = (1 << axisCount_) - 1;
  for (size_t i = 0; i < steps_.size(); ++i) {
    if (steps_[i] <= 0) continue;
    const int32_t mask = steps_[i] & present;
    if (mask == 0) continue;
    bool done;
    if (const int32_t axis = SingleAxisOf(mask); axis >= 0) {
      link_.Send("!autokomm " + TVkHandler::AxisLetter(axis));
      done = PollSingle(axis);
    } else {
      for (int32_t axis = 0; axis < axisCount_; ++axis) {
        if ((mask >> axis) & 1) link_.Send("!autokomm " + TVkHandler::AxisLetter(axis));
      }
      done = PollSeveral(mask);
    }
    if (!done) {
      if (restore) link_.Send("!autostatus " + std::to_string(previousAutoStatus));
      result.End = TAutoKommEnd::TimeOut;
      result.StatusText = kTxtAutoKommTimeout;
      result.Step = static_cast<int32_t>(i) + 1;
      result.Readiness = CheckAxisReadiness(ReadStates(), 15, axisCount_);
      return result;
    }
  }
  if (restore) link_.Send("!autostatus " + std::to_string(previousAutoStatus));
  result.End = TAutoKommEnd::Done;
  result.StatusText = kTxtAutoKommDone;
  return result;
}

}  // namespace ortax
