// "Vantik Info": what the API knows about the connected controller (type,
// axes, interface, command set, encoder, options, version), read from the
// connection record each time the dialog is shown.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

#include "settings/ui/BForm.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace ortax {

struct TConnectPars;
class TVantikControl;

class TVKInfoForm : public TBForm {
  Q_OBJECT

 public:
  explicit TVKInfoForm(QWidget* parent = nullptr);

  // Set by the main window before showing.
  TVantikControl* Api = nullptr;

  // The text number naming a controller type (201..209) or an interface
  // kind (212 RS-232, 214 ISA, 215 PCI, 216 extended protocol, 222 RS-232
  // with handshake, 243 Ethernet); 0 when there is none and the value is
  // shown as a number. Numbers that belong to the dialog's labels are never
  // given out.
  static int ControllerTypeTextNumber(int32_t type);
  static int InterfaceTextNumber(int32_t kind);

  // Fills the labels from the record (from the API when shown).
  void FillLabels(const TConnectPars& pars);
  void Translate() override;

  QGroupBox* grp_Controller = nullptr;
  QGroupBox* grp_Options = nullptr;
  QLabel* lbl_Typ = nullptr;
  QLabel* lbl_Achsen = nullptr;
  QLabel* lbl_Schnittstelle = nullptr;
  QLabel* lbl_Befehlssatz = nullptr;
  QLabel* lbl_Encoder = nullptr;
  QLabel* lbl_Version = nullptr;
  // Display, SpeedPoti, HandWheel, Snapshot, TVR, TriggerOut.
  std::array<QLabel*, 6> lbl_Flags{};
  QPushButton* btn_Close = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QString FormText(int number, const char* designed) const;
  void Refill();
};

}  // namespace ortax
