// The function-key bar along the bottom of the main window: ten buttons F1
// to F10, each as high as the bar and a tenth of its width, each running
// its key's record (TFKeySettings in the main window's settings): set the
// velocities, send a macro of text commands, set the key-joystick step
// widths, or run a program file. Velocity keys form one group and step
// width keys another: within a group the last pressed button stays down.
// The keys F1..F10 click the buttons (the main window's key preview).
#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <string>

#include "models/VantikTypes.h"

class QButtonGroup;
class QToolButton;

namespace ortax {

class TMainContext;

class TFKeyPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TFKeyPanel(TMainContext& ctx, QWidget* parent = nullptr);

  std::array<QToolButton*, 10> FKeyButtons{};

  // ---- set by the main window ----
  // A velocity key: the right-hand panel shows these velocities (display
  // units), the controller gets them, the tree keeps them.
  std::function<void(const TAxisVector& vel)> SetVelocity;
  // A program key: runs the file as the program page runs a program.
  std::function<void(const std::string& fileName)> RunProgramFile;

  // The ten buttons (once; the window's first showing).
  void BuildFKeyBar();
  // Captions and groups from the records (after showing, after the
  // function-key dialog, after loading a settings file).
  void RefreshFKeyCaptions();
  // Runs key k (1..10) as its record says.
  void RunFKey(int k);
  bool MacroRunning() const { return macroRunning_; }
  // Stop-all and closing: a running macro sends no further line.
  void CancelMacro() { macroCancelled_ = true; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void LayoutButtons();
  void RunMacro(const std::string& macro);
  void KeepGroupDown(int k, bool ran);

  TMainContext& ctx_;
  std::array<QButtonGroup*, 2> groups_{};
  // Per group the button that was down before the last press (a velocity
  // key that could not run gives its place back).
  std::array<QToolButton*, 2> down_{};
  bool macroRunning_ = false;
  bool macroCancelled_ = false;
};

}  // namespace ortax
