// "Snapshot": the snapshot input, on whose edge the controller records the
// position. The buttons switch it and its polarity and auto mode at once;
// "Position anfahren" moves to the vector shown; "Lesen" reads up to 200
// recorded positions into the grid, and "In Kette kopieren" puts them into
// the chain. OK keeps the switches in the controller parameter block;
// closing in any way sends the snapshot group to a connected controller.
#pragma once

#include <QString>

#include <functional>
#include <vector>

#include "models/ControlPars.h"
#include "models/VantikTypes.h"
#include "settings/ui/BForm.h"

class QCheckBox;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace ortax {

class TVantikGer;
class TVKVecEdit;

class TSnapshotForm : public TBForm {
  Q_OBJECT

 public:
  explicit TSnapshotForm(TVantikGer& api, QWidget* parent = nullptr);

  int Execute();
  void LoadFromApi();
  void btn_OKClick();
  void ApplyOnClose();
  void btn_SnapShotPosAnfahrenClick();
  // Reads the positions into the grid (rows beyond them empty).
  void btn_LesenClick();
  void btn_InKetteKopierenClick();

  void Translate() override;

  const std::vector<TAxisVector>& Positions() const { return positions_; }

  // "In Kette kopieren": the positions read, for the first `axes` columns.
  std::function<void(const std::vector<TAxisVector>& positions, int axes)> CopyToChain;
  // The status line and the positions of the main window after a move.
  std::function<void(const QString& text)> OnStatus;
  std::function<void()> RefreshStatusAndPositions;

  QRadioButton* spb_SnapOn = nullptr;
  QRadioButton* spb_SnapOff = nullptr;
  QRadioButton* spb_SnapHigh = nullptr;
  QRadioButton* spb_SnapLow = nullptr;
  QCheckBox* Automodus = nullptr;
  TVKVecEdit* LSVecEdit1 = nullptr;
  QPushButton* btn_SnapShotPosAnfahren = nullptr;
  QTableWidget* SnsGrid = nullptr;  // 999 rows: the row numbers, X, Y, Z, A
  QPushButton* btn_Lesen = nullptr;
  QPushButton* btn_InKetteKopieren = nullptr;
  QPushButton* btn_OK = nullptr;
  QPushButton* btn_Cancel = nullptr;

 private:
  void SendPar();
  int Axes();

  TVantikGer& api_;
  TControlPars pars_{};
  std::vector<TAxisVector> positions_;
  bool loading_ = false;
};

}  // namespace ortax
