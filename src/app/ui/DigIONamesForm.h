// "Digitale Ein-/Ausgänge - Bezeichnungen": the names of the 32 digital
// inputs and 32 outputs in one grid (number, input name, output name). The
// caller hands the names in; they change only when the dialog closes with
// OK. "Clear" empties every name cell (the numbers stay).
#pragma once

#include <array>
#include <string>

#include "settings/ui/BForm.h"

class QPushButton;
class QTableWidget;

namespace ortax {

class TDigIONamesForm : public TBForm {
  Q_OBJECT

 public:
  using TNames = std::array<std::string, 32>;

  explicit TDigIONamesForm(QWidget* parent = nullptr);

  // Fills the grid; the names are kept as the dialog's result until OK.
  void SetNames(const TNames& inputs, const TNames& outputs);
  // The names as they were handed in, or as the grid held them when the
  // dialog closed with OK.
  const TNames& InputNames() const { return inputs_; }
  const TNames& OutputNames() const { return outputs_; }

  // Empties the name cells of columns 1 and 2.
  void btnResetNamesClick();
  // Takes the 64 cells into the names and closes with mrOk.
  void btn_OKClick();

  void Translate() override;

  // 33 rows (row 0 the fixed header row) x 3 columns: the number, the input
  // name, the output name.
  QTableWidget* DigIOGrid = nullptr;
  QPushButton* btn_OK = nullptr;
  QPushButton* btn_Cancel = nullptr;
  QPushButton* btnResetNames = nullptr;

 private:
  void FillHeader();

  TNames inputs_{};
  TNames outputs_{};
};

}  // namespace ortax
