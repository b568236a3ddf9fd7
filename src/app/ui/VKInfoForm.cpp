/*
 * Builds the "Vantik Info" dialog and fills its labels from a connection record. The constructor
 * creates two group boxes of selectable labels and a close button, then fills them from an empty
 * record. Refill reads the record from Api, when it is set, after each Translate and whenever the
 * program shows the dialog. Every text goes through FormText, which prefers the loaded language
 * file and falls back to the German designed text or to the bare number.
 */
#include "app/ui/VKInfoForm.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <string>

#include "link/VKComm.h"
#include "link/ApiTypes.h"
#include "settings/Language.h"
#include "settings/ui/Tag.h"

namespace ortax {

namespace {

// Designed texts of the values, by text number.
const char* DesignedValueText(int number) {
  // Keys are the numbers ControllerTypeTextNumber and InterfaceTextNumber give out; 207 has no
  // entry, so without a language file that supplies it, controller type 7 shows as its number.
  switch (number) {
    case 201: return "VANTIK (ältere Bauart)";
    case 202: return "VANTIK";
    case 203: return "VANTIK-PC";
    case 204: return "Ferro";
    case 205: return "VANTIK Servo";
    case 206: return "VANTIK IPR";
    case 208: return "VANTIK (Erweitertes Protokoll)";
    case 209: return "VANTIK Ethernet";
    case 212: return "RS-232";
    case 214: return "ISA-Karte";
    case 215: return "PCI-Karte";
    case 216: return "Erweitertes Protokoll";
    case 222: return "RS-232 mit Handshake";
    case 243: return "Ethernet";
    default: return nullptr;
  }
}

QLabel* NewLabel(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(QLatin1String(name));
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return l;
}

// The version as the controller reports it, without "Vers:" and line end.
QString VersionText(const std::string& version) {
  std::string v = version;
  // rfind at position 0 is a prefix test: "Vers:X\r\n" becomes "X", and a text without the prefix
  // loses only its trailing line ends.
  if (v.rfind("Vers:", 0) == 0) v.erase(0, 5);
  while (!v.empty() && (v.back() == '\r' || v.back() == '\n')) v.pop_back();
  return QString::fromStdString(v);
}

}  // namespace

TVKInfoForm::TVKInfoForm(QWidget* parent) : TBForm(QStringLiteral("TVKInfoForm"), parent, Qt::Dialog) {
  setObjectName(QStringLiteral("VKInfoForm"));
  setWindowTitle(QStringLiteral("Vantik Info"));
  Position = poMainFormCenter;
  auto* layout = new QVBoxLayout(this);

  grp_Controller = new QGroupBox(QStringLiteral("Steuerung"), this);
  grp_Controller->setObjectName(QStringLiteral("grp_Controller"));
  SetTag(grp_Controller, 229);
  auto* c = new QVBoxLayout(grp_Controller);
  lbl_Typ = NewLabel(grp_Controller, "lbl_Typ");
  lbl_Achsen = NewLabel(grp_Controller, "lbl_Achsen");
  lbl_Schnittstelle = NewLabel(grp_Controller, "lbl_Schnittstelle");
  lbl_Befehlssatz = NewLabel(grp_Controller, "lbl_Befehlssatz");
  lbl_Encoder = NewLabel(grp_Controller, "lbl_Encoder");
  lbl_Version = NewLabel(grp_Controller, "lbl_Version");
  for (QLabel* l : {lbl_Typ, lbl_Achsen, lbl_Schnittstelle, lbl_Befehlssatz, lbl_Encoder, lbl_Version}) c->addWidget(l);
  layout->addWidget(grp_Controller);

  grp_Options = new QGroupBox(QStringLiteral("Ausstattung"), this);
  grp_Options->setObjectName(QStringLiteral("grp_Options"));
  SetTag(grp_Options, 218);
  auto* o = new QVBoxLayout(grp_Options);
  // This order must match kFlagTexts and pars.DetFlags in FillLabels, since index i ties together
  // the label, its text number and its flag.
  const char* flagNames[6] = {"lbl_Display", "lbl_SpeedPoti", "lbl_HandWheel", "lbl_Snapshot", "lbl_TVR", "lbl_TriggerOut"};
  for (size_t i = 0; i < lbl_Flags.size(); ++i) {
    lbl_Flags[i] = NewLabel(grp_Options, flagNames[i]);
    o->addWidget(lbl_Flags[i]);
  }
  layout->addWidget(grp_Options);

  auto* buttons = new QHBoxLayout;
  btn_Close = new QPushButton(QString::fromUtf8("Schließen"), this);
  btn_Close->setObjectName(QStringLiteral("btn_Close"));
  SetTag(btn_Close, 100);
  btn_Close->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(btn_Close);
  layout->addLayout(buttons);
  // Outside a modal loop the click closes the window itself; inside one, only the modal result is
  // set.
  connect(btn_Close, &QPushButton::clicked, this, [this] {
    SetModalResult(mrOk);
    if (!InModalLoop()) close();
  });
  FillLabels(TConnectPars{});
}

// Types 1..9 map to 201..209 (type 3 gives 203, "VANTIK-PC"); 0, negative values and anything
// above 9 give 0 and are shown as numbers.
int TVKInfoForm::ControllerTypeTextNumber(int32_t type) {
  // 200 and 210 are the labels "Typ" and "Achsen".
  return type >= 1 && type <= 9 ? 200 + type : 0;
}

int TVKInfoForm::InterfaceTextNumber(int32_t kind) {
  switch (kind) {
    case kIfaceSerial:
    case kIfaceIsaCard:
    case kIfacePciCard:
    case kIfacePPCard:
    case kIfaceSerialHandshake:
      // Each listed kind is shifted into the value-text block; any other kind, apart from
      // Ethernet, gives 0 and is shown as its number.
      return 211 + kind;
    case kIfaceEthernet:
      return 243;  // 211 + 12 is the label "SpeedPoti"
    default:
      return 0;
  }
}

QString TVKInfoForm::FormText(int number, const char* designed) const {
  if (TLanguage::Instance().HasTextFile()) {
    const QString text = Text(number);
    if (!text.isEmpty() && text != QStringLiteral("???")) return text;
  }
  return designed ? QString::fromUtf8(designed) : QString::number(number);
}

void TVKInfoForm::FillLabels(const TConnectPars& pars) {
  const auto line = [this](int label, const char* designed, const QString& value) {
    return FormText(label, designed) + QLatin1Char(' ') + value;
  };
  const auto valueText = [this](int number, int32_t value) {
    if (number == 0) return QString::number(value);
    const char* designed = DesignedValueText(number);
    // A mapped number without a designed text, such as 207, gets the value's digits as its
    // designed text, so without a language file it reads as the bare value.
    return designed ? FormText(number, designed) : FormText(number, QString::number(value).toUtf8().constData());
  };
  lbl_Typ->setText(line(200, "Typ:", valueText(ControllerTypeTextNumber(pars.ControllerType), pars.ControllerType)));
  lbl_Achsen->setText(line(210, "Achsen:", QString::number(pars.AxisCount)));
  lbl_Schnittstelle->setText(
      line(211, "Schnittstelle:", valueText(InterfaceTextNumber(pars.InterfaceType), pars.InterfaceType)));
  lbl_Befehlssatz->setText(pars.NewCommandSet != 0 ? FormText(240, "Neuer Befehlssatz")
                                                   : FormText(241, "Alter Befehlssatz"));
  lbl_Encoder->setText(line(221, "Encoder:", QString::number(pars.DetInfo)));
  static constexpr int kFlagTexts[6] = {228, 223, 224, 225, 226, 227};
  static constexpr const char* kFlagDesigned[6] = {"Display:", "SpeedPoti:", "HandWheel:",
                                                   "Snapshot:", "TVR:", "TriggerOut:"};
  for (size_t i = 0; i < lbl_Flags.size(); ++i) {
    // Any non-zero flag reads as yes (219) and zero as no (220); label i takes its text number
    // from kFlagTexts[i].
    const QString yesNo = pars.DetFlags[i] != 0 ? FormText(219, "ja") : FormText(220, "nein");
    lbl_Flags[i]->setText(line(kFlagTexts[i], kFlagDesigned[i], yesNo));
  }
  lbl_Version->setText(line(242, "Version:", VersionText(pars.Version)));
}

void TVKInfoForm::Refill() {
  TConnectPars pars;
  if (Api) Api->GetConnectPars(pars);
  FillLabels(pars);
}

void TVKInfoForm::Translate() {
  TBForm::Translate();
  // Refilling after the base translation makes the value texts (yes/no, type names) follow the new
  // language too.
  Refill();
}

void TVKInfoForm::showEvent(QShowEvent* event) {
  TBForm::showEvent(event);
  // Spontaneous shows come from the window system, for example when a minimised window is
  // restored; only shows the program asks for reread the record.
  if (!event->spontaneous()) Refill();
}

}  // namespace ortax
