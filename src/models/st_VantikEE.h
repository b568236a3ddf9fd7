// The Ethernet controller: the card command set over the controller's line
// server. Queries go out as single exchanges of the Ethernet transport,
// status lines come over its own listening connection, and every move line
// names each axis ("*" for an axis that stays).
//
// A query exchange that fails raises the transport's exception; it never
// passes zeros on as if the controller had answered them, so that a
// read-modify-write of parameters cannot store invented values.
#pragma once

#include "models/st_VantikPP.h"

namespace ortax {

class TSt_VantikEE : public TSt_VantikPP {
 public:
  explicit TSt_VantikEE(TVantikControl* owner = nullptr);

  // Told by its creator: the transport is the Ethernet transport, whose
  // single-exchange Query carries the queries. Otherwise (a card) the
  // queries go as lines.
  void SetOverEthernet(bool on) { overEthernet_ = on; }

  // The controller reports its status by itself: the mode is only noted.
  void SetAutoStatus(int32_t mode) override;
  TAxisVector GetPos() override;
  void MoveRelShort() override;
  // Calibration and range measurement of the active axes (check: not when
  // every one of them already shows it done). Over Ethernet the end comes
  // as a status line on the status connection, as for the masked forms.
  void Calibrate(bool check) override;
  void RMeasure(bool check) override;
  void CalibrateEx(int32_t mask) override;
  void RMeasureEx(int32_t mask) override;
  void MoveEx(const TAxisVector& target, int32_t axis, bool relative, bool wait,
              int32_t count) override;
  TAxisVector QueryFloatVector(const std::string& kw) override;
  TAxisVector QueryTvrFloatVector(const std::string& kw) override;
  double QueryFloat(const std::string& kw) override;
  double QueryRaw64(const std::string& kw) override;

  // Float text of this controller: "," counts as ".", a text that is not a
  // number gives -1.
  static double ParseEEFloat(const std::string& text);

 protected:
  // Whether the transport is the Ethernet transport (queries then use its
  // single-exchange Query).
  virtual bool OverEthernet() const;
  // One Query exchange; a failed exchange raises EReadIFACE / EWriteIFACE.
  std::string Exchange(const std::string& command, int32_t timeout);
  double WordToFloat(const std::string& word, bool emptyIsZero) override;
  void MaskedMove(const TAxisVector& values, bool relative, bool wait,
                  const TAxisFlags& axes) override;
  // The move line for the flagged axes among the first `count` present ones.
  void WriteMove(const TAxisVector& values, bool relative, bool wait, const TAxisFlags& axes,
                 int32_t count);
  void CalibrationEx(bool measure, int32_t mask);

 private:
  bool overEthernet_ = false;
};

}  // namespace ortax
