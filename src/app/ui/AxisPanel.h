// The right-hand panel of the main window: the velocity, acceleration and
// deceleration editors, the speed potentiometer switch, the four position
// panels with their position source ("Soll" = set point, "Ist" = encoder),
// the periodic position polling and the connection text.
//
// The panel reaches the controller only through the main window's context
// (TMainContext): the API object for the typed operations and the keyword
// wrapper for "!encpos". Every handler that calls the API runs inside a
// THandlerScope.
//
// Periodic polling: while "Periodisch Abfragen" is ticked and a controller
// is connected a TPosUpdateThread reads the positions every second. Each
// vector it reads is posted to the main thread as a copy and shown there; a
// vector that was read before the polling was suspended or stopped is not
// shown any more. The panel's destructor stops the thread before anything
// of the panel goes.
#pragma once

#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "models/VantikTypes.h"

class QCheckBox;
class QFrame;
class QLabel;
class QRadioButton;

namespace ortax {

class TMainContext;
class TPosUpdateThread;
class TVKEdit;
class TVKVecEdit;
class TVkHandler;

class TAxisPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TAxisPanel(TMainContext& ctx, QWidget* parent = nullptr);
  ~TAxisPanel() override;

  // ---- controls ----
  TVKVecEdit* EditAccel = nullptr;
  TVKVecEdit* EditDecel = nullptr;
  TVKVecEdit* EditVel = nullptr;
  QCheckBox* chk_Poti = nullptr;
  // pnl_R is the A axis' panel.
  QFrame* pnl_X = nullptr;
  QFrame* pnl_Y = nullptr;
  QFrame* pnl_Z = nullptr;
  QFrame* pnl_R = nullptr;
  QRadioButton* rbtn_x_soll = nullptr;
  QRadioButton* rbtn_x_ist = nullptr;
  QRadioButton* rbtn_y_soll = nullptr;
  QRadioButton* rbtn_y_ist = nullptr;
  QRadioButton* rbtn_z_soll = nullptr;
  QRadioButton* rbtn_z_ist = nullptr;
  QRadioButton* rbtn_a_soll = nullptr;
  QRadioButton* rbtn_a_ist = nullptr;
  QCheckBox* chk_PollPos = nullptr;
  QLabel* lbl_ConnectionInfo = nullptr;

  // The caption label of axis 1..4's position panel (null otherwise).
  QLabel* PositionLabel(int axis) const;
  // Its text ("X = 12.5000 [mm]"); empty for other axes.
  QString PositionCaption(int axis) const;

  // Per axis: the panel shows the encoder ("Ist") position.
  std::array<bool, 4> PosSourceEncoder{};

  // Decimals of axis 1..4's position caption. Unset: the decimals that the
  // axis' dimension gives a position editor.
  std::function<int(int axis)> PositionDigits;

  // ---- position display ----
  // Captions of the axes up to the API's axis count: letter, " = ", the
  // value (8 significant digits, the axis' decimals), a blank and the
  // axis' unit. A vector that arrives while one is being shown is ignored.
  void ShowPositions(const TAxisVector& positions);
  // GetPos and ShowPositions (nothing while not connected).
  void RefreshPositions();
  // The caption text for one axis; a value with more than 8 integer digits
  // is written in exponent notation.
  static std::string FormatPositionCaption(char letter, double value, int digits, const std::string& unit);
  // Vectors shown so far and the last one (for the joystick and tests).
  int PositionsShown() const { return positionsShown_; }
  const TAxisVector& LastPositions() const { return lastPositions_; }

  // ---- connection ----
  // The connection text; CR (and CR LF) become line breaks.
  void SetConnectionText(const std::string& text);
  // After connecting or disconnecting: velocity units and factors of the
  // three editors, EditDecel only for the current generation, the editors
  // filled from the controller's velocities, accelerations and
  // decelerations, the position source sent, and the polling started or
  // stopped.
  void SetConnected(bool connected, bool currentGeneration);
  bool Connected() const { return connected_; }
  // The three editors read again from the controller (after its
  // parameters were written or read as a whole).
  void RefreshEditors();
  // A row of an editor reached the controller: kind 0 velocity, 1
  // acceleration, 2 deceleration; axis 1..4.
  std::function<void(int kind, int axis)> OnEditSent;

  // ---- settings (through the context's TMainSettings) ----
  // Poti, PollPos and PosSource into the controls (sends nothing).
  void ReadSettings();
  void WriteSettings();

  // The velocity and acceleration editors' vectors, each value times its
  // row's factor (what the controller is given).
  struct TVelAccel {
    TAxisVector Vel{};
    TAxisVector Accel{};
  };
  TVelAccel VelAccel();

  // ---- polling ----
  // Starts the polling thread when "Periodisch Abfragen" is ticked, a
  // controller is connected, no thread runs and nothing suspends it.
  void StartPollingIfWanted();
  // Stops and frees the thread (waits for a poll in progress).
  void StopPolling();
  // Counted: the first suspension parks the thread between two polls (it
  // returns once a poll in progress has ended); the last resume lets it go
  // on, or starts it when it is wanted by now.
  void SuspendPolling();
  void ResumePolling();
  bool Polling() const { return pollThread_ != nullptr; }
  int PollingSuspensions() const { return suspensions_; }
  // Milliseconds between two polls (1000); a running thread takes it from
  // its next wait on.
  void SetPollInterval(int32_t ms);
  // A move started by the operator runs (or has ended): while it runs the
  // positions are read every MainSettings().PollIntervalMovingMs, whether
  // or not periodic polling is ticked; afterwards polling is as before.
  void SetMoving(bool moving);
  // The analogue joystick with position counting is on: the positions are
  // read every 250 ms, whether or not periodic polling is ticked;
  // afterwards polling is as the tick says.
  void SetFollowJoystick(bool on);
  bool FollowingJoystick() const { return joystick_; }
  // The joystick part of the panel, placed above the connection text.
  void AddJoystickPanel(QWidget* panel);
  // Polls as the tick (or a running move) says: starts, retimes or stops
  // the polling thread.
  void ApplyPolling();

  // ---- handlers ----
  void chk_PotiClick();
  void chk_PollPosClick();
  // A position source radio button: tens digit of the tag = axis (1..4),
  // units digit = source (1 set point, 2 encoder).
  void rbtn_PosSourceClick(QRadioButton* button);

 private:
  enum TEditKind { ekVel = 0, ekAccel = 1, ekDecel = 2 };

  void BuildControls();
  QFrame* BuildPositionPanel(const char* name, const char* letter, QRadioButton*& soll, QRadioButton*& ist,
                             int tag, QLabel*& caption);
  void EditExit(TEditKind kind, TVKEdit* edit);
  void SendPendingEdits();
  void SendPosSource();
  void ReadEditorsFromController(bool currentGeneration);
  void SetVelocityUnits();
  void DeliverPolled(const TAxisVector& positions, uint64_t generation);
  int DigitsOf(int axis);
  static void MakePositiveOnly(TVKVecEdit* editor);
  TVKVecEdit* EditorOf(TEditKind kind) const;

  TMainContext& ctx_;
  std::unique_ptr<TVkHandler> wrapper_;
  std::array<QLabel*, 4> captions_{};
  std::array<QRadioButton*, 8> sourceButtons_{};

  bool connected_ = false;
  bool showing_ = false;
  int positionsShown_ = 0;
  TAxisVector lastPositions_{};

  std::unique_ptr<TPosUpdateThread> pollThread_;
  int32_t pollInterval_ = 1000;
  bool moving_ = false;
  bool joystick_ = false;
  int32_t CurrentPollInterval() const;
  int suspensions_ = 0;
  // Raised whenever polling is suspended or stopped; a posted vector of an
  // older generation is dropped.
  std::atomic<uint64_t> pollGeneration_{0};

  // Editor rows left since their values were last sent: (kind, axis).
  std::set<std::pair<int, int>> pendingEdits_;

  bool posBusy_ = false;
  bool potiBusy_ = false;
  bool sourceBusy_ = false;
  bool editBusy_ = false;
  bool connectBusy_ = false;
};

}  // namespace ortax
