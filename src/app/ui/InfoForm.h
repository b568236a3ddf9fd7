// The read-me viewer: the program's version and the read-me text in the
// operator's language.
#pragma once

#include "settings/ui/BForm.h"

class QLabel;
class QPlainTextEdit;

namespace ortax {

class TInfoForm : public TBForm {
  Q_OBJECT

 public:
  // `programDir` with a trailing "/": the read-me files lie in its "doc"
  // folder as "README" + language code + ".txt".
  TInfoForm(const std::string& programDir, QWidget* parent = nullptr);

  // Loads the read-me of the current language, else the English one with
  // a note in front, else shows which file is missing.
  void LoadReadme();

  QPlainTextEdit* MemoReadme = nullptr;
  QLabel* lbl_Version = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::string programDir_;
};

}  // namespace ortax
