// Feeds arbitrary controller replies to the reply parsers and to the
// model's queries. Every outcome must be a value or one of the model's
// exceptions: no crash, no hang, no sanitizer report.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "models/ControlPars.h"
#include "transport/if_Ger.h"
#include "models/ReplyParser.h"
#include "models/st_VantikIPR.h"
#include "models/st_ger.h"

namespace {

// Answers every read with the next line of the input.
class ScriptedReplies : public ortax::TIFACE_GER {
 public:
  explicit ScriptedReplies(std::string_view text) : text_(text) {}
  int ReadLine(std::string& line) override {
    if (pos_ >= text_.size()) throw ortax::EReadIFACE("no more input");
    size_t e = text_.find('\n', pos_);
    if (e == std::string_view::npos) e = text_.size();
    line.assign(text_.substr(pos_, e - pos_));
    pos_ = e + 1;
    return 0;
  }
  void ReadStatus(std::string& line) override { ReadLine(line); }
  int Write(const std::string&, bool) override { return 0; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

template <typename F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const std::exception&) {
    // Conversion errors, controller errors and the end of the input are
    // the expected failures.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const uint8_t selector = data[0];

  // The parsers on their own.
  Guarded([&] { ortax::ReplyToFloat(text); });
  Guarded([&] { ortax::ReplyToInt(text); });
  Guarded([&] { ortax::ReplyToInt64(text); });
  Guarded([&] { ortax::ParseRaw64Reply(text); });
  Guarded([&] { ortax::ReplyToFloatOrZero(text); });
  ortax::ReplyToIntOrZero(text);
  ortax::ReplyWord(text, selector % 8);
  ortax::TrimReply(text);
  ortax::QuoteReply(text);
  ortax::IsStatusLine(text);
  uint8_t config[64];
  int32_t count = 0;
  Guarded([&] { ortax::ParseConfigLine(text, config, selector % 70, count); });

  // The model's queries, answered line by line from the input.
  ScriptedReplies transport(text.substr(1));
  ortax::Tst_VantikIPR model;
  model.Transport = &transport;
  Guarded([&] { model.SetAxisCount(1 + selector % 4); });
  Guarded([&] { model.GetVel(); });
  Guarded([&] { model.GetSwitchActive(); });
  Guarded([&] { model.GetDigitalInputs(); });
  Guarded([&] { model.GetSwitches(); });
  Guarded([&] {
    int32_t s = 0, a = 0;
    model.GetOsziChanelSignal(selector % 5, s, a);
  });
  Guarded([&] {
    double lo = 0, hi = 0;
    model.GetLimit(1 + selector % 4, lo, hi);
  });
  Guarded([&] { model.GetOsziTriggerLevel(); });
  Guarded([&] { model.CheckAllAxes(std::string(text)); });
  Guarded([&] {
    uint8_t block[256];
    int32_t n = 0;
    model.GetConfig(block, sizeof block, n);
  });
  Guarded([&] {
    ortax::TControlPars pars{};
    model.ReadControlPars(pars);
  });
  return 0;
}
