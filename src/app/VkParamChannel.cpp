/*
 * Passes the parameter tree's exchanges to the keyword layer, stopping each one while cancellation
 * is requested. It also turns the controller's "ERR n" replies into error codes and switches the
 * recording and record-only state on and off together.
 */
#include "app/VkParamChannel.h"

#include "link/ApiTypes.h"
#include "link/VantikGer.h"
#include "settings/Numbers.h"

namespace ortax {

int32_t TVkParamChannel::Query(const std::string& command, std::string& reply, int timeoutMs) {
  if (Cancelled()) return kErrAborted;
  const int32_t code = vk_.Query(reply, command, timeoutMs);
  // A query the controller refuses is answered "ERR n": its error, not a value.
  int32_t n = 0;
  // A reply whose text after "ERR" reads as n in 1..99 (e.g. n = 7) is emptied and gives 4107; any
  // other reply, or a failed exchange, is returned as it came.
  if (code == 0 && reply.rfind("ERR", 0) == 0 && TryParseInt32(reply.substr(3), n) && n >= 1 && n <= 99) {
    reply.clear();
    return kControllerErrorBase + n;
  }
  return code;
}

int32_t TVkParamChannel::Send(const std::string& line) {
  if (Cancelled()) return kErrAborted;
  return vk_.Send(line);
}

bool TVkParamChannel::IsConnected() const {
  TVantikGer* api = vk_.GetControl();
  return api && api->IsConnected();
}

int32_t TVkParamChannel::ConfigMaxAxes(int count) {
  TVantikGer* api = vk_.GetControl();
  // While only recording, or without an API object, the command goes through the keyword layer's
  // Send, which records it and sends only when it can.
  if (vk_.RecordOnly || !api) return vk_.Send("!configmaxaxis " + std::to_string(count));
  return api->ConfigMaxAxes(count);
}

bool TVkParamChannel::StartRecording() {
  vk_.RecordOnly = true;
  vk_.StartRecording();
  return true;
}

bool TVkParamChannel::StopRecording(const std::string& fileName, std::string& error) {
  vk_.RecordOnly = false;
  // An empty file name discards the recording without saving and counts as success.
  if (fileName.empty()) {
    vk_.Recording.reset();
    return true;
  }
  return vk_.StopRecording(fileName, &error);
}

}  // namespace ortax
