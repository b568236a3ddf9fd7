// The "Eingänge/Ausgänge" page of the main window: the digital inputs
// (LEDs) and outputs (tick boxes) of the shown bank (0-15 or 16-31), test
// mode (the outputs follow the inputs), the two analogue outputs, the
// analogue inputs, the PT100 input, the motor voltage, the limit switches
// of four axes and the stop input.
//
// The inputs are read by a TDAInputThread that exists only while the page
// is shown (Enter / Leave). The thread posts each reading as a copy to the
// main thread and never waits for it; Leave stops the thread while events
// are handled. A reading that arrives after its thread was stopped, or
// that was read for the other bank, is dropped.
//
// A failed output write is shown in the status line, and the tick box
// returns to the controller's state: read back where the controller can
// tell it (current generation), else the state before the click.
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/DAInputThread.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace ortax {

class TCheckArray;
class TLEDArray;
class TMainContext;
class TVkHandler;

class TIOPage : public QWidget {
  Q_OBJECT

 public:
  // `wrapper`: the program's keyword layer (reads the outputs back). Both
  // must outlive the page.
  TIOPage(TMainContext& ctx, TVkHandler& wrapper, QWidget* parent = nullptr);
  // Stops the input thread.
  ~TIOPage() override;

  // ---- controls ----
  QGroupBox* grp_DigIn = nullptr;   // "Digitale Eingänge" (600)
  TLEDArray* LEDArray1 = nullptr;
  QGroupBox* grp_DigOut = nullptr;  // "Digitale Ausgänge" (601)
  TCheckArray* CheckArray1 = nullptr;
  QPushButton* btnDigitalLow = nullptr;
  QPushButton* btnDigitalHigh = nullptr;
  QPushButton* btn_DIOTestMode = nullptr;
  QGroupBox* grp_AnalogOut = nullptr;  // "Analoge Ausgänge" (603)
  std::array<QSlider*, 2> trb_AnalogOut{};
  std::array<QLineEdit*, 2> edt_AnalogOut{};
  QPushButton* btn_AnalogOutSet = nullptr;
  QGroupBox* grp_AnalogIn = nullptr;  // "Analoge Eingänge" (605)
  std::array<QLineEdit*, 4> edt_AnalogIn{};
  QLineEdit* edt_InPT100 = nullptr;
  QLineEdit* edt_InPT100Res = nullptr;
  QLineEdit* edt_InMotorCurrent = nullptr;
  QLineEdit* edt_In24V = nullptr;  // hidden
  QGroupBox* grp_Endschalter = nullptr;  // "Endschalter" (615)
  std::array<TLEDArray*, 4> Endschalter{};  // X, Y, Z, A: LED 0 minimum, LED 1 maximum
  TLEDArray* StoppStatusLED = nullptr;

  // ---- page life ----
  // Entering the page: test mode off, bank 0-15 (with its outputs read
  // back), the input thread started when none runs.
  void Enter();
  // Leaving the page (also the connection flow and closing): stops the
  // input thread; events are handled while its last exchange ends.
  void Leave();
  bool ThreadRunning() const { return thread_ != nullptr; }
  bool High() const { return high_; }
  bool TestMode() const { return testMode_; }

  // Raw value of full scale of the analogue inputs (1023, or 4095 for a
  // controller of the current generation).
  int32_t AnalogFullScale() const { return analogFullScale_; }
  void SetAnalogFullScale(int32_t fullScale) { analogFullScale_ = fullScale; }

  // ---- handlers ----
  void btnDigitalLowClick();
  void btnDigitalHighClick();
  // Output k (0..15) of the shown bank follows tick box k.
  void CheckArray1CheckClick(int k);
  void btn_DIOTestModeClick();
  void trb_AnalogOutChange(int channel);
  // Leaving an analogue output edit: its integer text becomes the track
  // bar's position; a text that is no integer is refused with a message.
  void edt_AnalogOutExit(int channel);
  void btn_AnalogOutSetClick();
  // The labels of LEDs and tick boxes: the names of the shown bank, or
  // their numbers.
  void RefreshIONames();
  // Captions that follow the page's state, again after a translation.
  void ApplyStateCaptions();

  // Shows one reading of the input thread (the main thread's handler of
  // its messages). Readings of a stopped thread or another bank are
  // dropped.
  void ShowReading(const TDAReading& reading);

 signals:
  // A reading was shown (tests).
  void readingShown();

 private:
  void BuildControls();
  void RefreshBankButtons();
  void SelectBank(bool high);
  // Ticks box k without switching its output.
  void SetTickQuietly(int k, bool on);
  // The state of output k of a bank as the controller reports it; false
  // when it cannot say.
  bool ReadOutputBack(int k, bool high, bool& on);
  void SetAnalogOutput(int channel, int32_t value);
  QString Msg(int number, const char* designed);

  TMainContext& ctx_;
  TVkHandler& wrapper_;
  std::unique_ptr<TDAInputThread> thread_;
  uint64_t serial_ = 0;
  bool high_ = false;
  bool testMode_ = false;
  int32_t analogFullScale_ = kAnalogFullScaleOld;
  bool quietTicks_ = false;    // ticks set by the page itself switch nothing
  bool outputBusy_ = false;    // an output write waits for the controller
  bool readingBusy_ = false;   // a reading is being shown
  bool editExitBusy_ = false;  // the conversion message of an edit is up
  bool analogBusy_ = false;    // an analogue write waits for the controller
  bool readBackBusy_ = false;  // the outputs of a bank are read back
  struct TPendingOutput {
    int Index;
    bool On;
    bool High;
  };
  std::vector<TPendingOutput> pendingOutputs_;
  std::array<std::optional<int32_t>, 2> pendingAnalog_{};
  // The ticks of each bank as last shown, for controllers that cannot tell
  // the outputs' states.
  std::array<uint16_t, 2> ticks_{};
};

}  // namespace ortax
