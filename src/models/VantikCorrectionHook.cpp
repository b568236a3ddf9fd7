// The one place where the position correction tables meet the unit
// conversion of the keyword-protocol model. While no table is loaded (both
// flags false, both pointers null) the values pass unchanged.
#include <filesystem>
#include <memory>
#include <system_error>

#include "models/CorrectionError.h"
#include "models/CorrectionFile.h"
#include "models/LinPCorrXY.h"
#include "models/SplCorr.h"
#include "models/st_VantikIPR.h"
#include "settings/MyIniFile.h"

namespace ortax {

void TSplCorrDeleter::operator()(TSplCorr* table) const noexcept { delete table; }

void TLinPCorrXYDeleter::operator()(TLinPCorrXY* table) const noexcept { delete table; }

double Tst_VantikIPR::ApplySplineCorrection(int32_t axis, double x, bool inverse) const {
  if (!SplineCorrectionOn || !SplineCorrection) return x;
  return inverse ? SplineCorrection->Inverse(axis, x) : SplineCorrection->Forward(axis, x);
}

bool Tst_VantikIPR::ApplyXYCorrection(double& x, double& y) const {
  if (!XYCorrectionOn || !XYCorrection) return false;
  return XYCorrection->Correct(x, y);
}

namespace {

// Directory separators of either kind, expanded to a full path.
std::string NormaliseCorrectionPath(const std::string& file) {
  std::string p = file;
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(p), ec);
  if (ec) return p;
  return full.lexically_normal().string();
}

}  // namespace

void Tst_VantikIPR::LoadCorrection(const std::string& file) {
  UnloadCorrection();
  const std::string name = NormaliseCorrectionPath(file);
  std::error_code ec;
  if (name.empty() || !std::filesystem::exists(name, ec) || ec) return;  // no file: no correction

  // Everything is built before anything is switched on, so that a bad file
  // leaves no correction active.
  bool xy = false;
  {
    const std::unique_ptr<TMyIniFile> ini = OpenCorrectionFile(name);
    xy = ini->ReadBool("Options", "CorrectionXY", false);
  }
  if (xy) {
    std::unique_ptr<TLinPCorrXY, TLinPCorrXYDeleter> table(new TLinPCorrXY(name));
    // The grid is searched upwards from its offset; a spacing that is not
    // positive would mirror it.
    if (!(table->XDistance() > 0.0) || !(table->YDistance() > 0.0)) {
      throw ECorrectionError(name, "[Options] XDistance and YDistance must be greater than 0");
    }
    XYCorrection = std::move(table);
    XYCorrectionOn = true;
  } else {
    std::unique_ptr<TSplCorr, TSplCorrDeleter> table(new TSplCorr(name));
    SplineCorrection = std::move(table);
    SplineCorrectionOn = true;
  }
}

}  // namespace ortax
