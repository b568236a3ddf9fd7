/*
 * Holds the meander stepper, the soft-limit check with its message text, and reading and writing
 * the .mdr file. The stepper keeps the current raster index (ix_, iy_) and, for m commands, the
 * sign of the distance last sent and whether it must be sent again. Each Forward or Back works out
 * the neighbouring index on copies, converts it to a target measured from start_, and lists the
 * operations that reach it. The new index is committed only when the step did not end. Loading
 * checks each integer strictly and writes to the caller's struct only once every value has been
 * read.
 */
#include "automation/Maeander.h"

#include <cmath>
#include <filesystem>

#include "link/VantikGer.h"
#include "settings/MyIniFile.h"
#include "settings/Numbers.h"

namespace ortax {

namespace {

constexpr const char* kSection = "Maeander";

TMaeOp RelOp(int32_t axis, double value) {
  TMaeOp op;
  op.Kind = TMaeOp::MoveRelSingleAxis;
  op.Axis = axis;
  op.Value = value;
  return op;
}

TMaeOp AbsOp(const TAxisVector& target) {
  TMaeOp op;
  op.Kind = TMaeOp::MoveAbs;
  op.Vec = target;
  return op;
}

}  // namespace

TMaeanderStepper::TMaeanderStepper(const TMaeanderPars& pars, const TAxisVector& start)
    : pars_(pars), start_(start) {}

// Scales the index by the lengths and adds it to the start. Example: LenX 0.5, LenY 2, ix 3, iy 1
// gives X+1.5, Y+2; with SwapXY it gives X+2, Y+1.5. Axes 3 and 4 keep their start values.
TAxisVector TMaeanderStepper::TargetOf(int32_t ix, int32_t iy) const {
  TAxisVector t = start_;
  const double fast = ix * pars_.LenX;
  const double slow = iy * pars_.LenY;
  if (pars_.SwapXY) {
    t[0] = start_[0] + slow;
    t[1] = start_[1] + fast;
  } else {
    t[0] = start_[0] + fast;
    t[1] = start_[1] + slow;
  }
  return t;
}

TMaeStep TMaeanderStepper::Forward() { return Step(false); }
TMaeStep TMaeanderStepper::Back() { return Step(true); }

// A step of `d` (+1 or -1) along the fast axis, relative.
void TMaeanderStepper::FastStep(TMaeStep& s, int32_t d) {
  // Without m commands, each fast step is a plain relative move of d·LenX on the fast axis.
  if (!pars_.MCmd) {
    s.Ops.push_back(RelOp(FastAxis(), d * pars_.LenX));
    return;
  }
  // The controller keeps the distance of the "m" command: it is set again
  // whenever the direction changes (at each row start of the serpentine,
  // and for a step back).
  if (d != distanceSign_) {
    // Only the fast-axis component of the distance is set; the others stay zero.
    TMaeOp set;
    set.Kind = TMaeOp::SetDistance;
    set.Vec[static_cast<size_t>(FastAxis() - 1)] = d * pars_.LenX;
    s.Ops.push_back(set);
    distanceSign_ = d;
  }
  TMaeOp shortStep;
  shortStep.Kind = TMaeOp::MoveRelShort;
  s.Ops.push_back(shortStep);
}

TMaeStep TMaeanderStepper::Step(bool back) {
  // Negative counts are treated as 0. ix and iy are copies, so an ended step leaves ix_ and iy_
  // untouched.
  const int32_t cx = std::max<int32_t>(pars_.CountX, 0);
  const int32_t cy = std::max<int32_t>(pars_.CountY, 0);
  int32_t ix = ix_, iy = iy_;
  if (!pars_.UniDir) {
    const bool even = iy % 2 == 0;
    // Forward on an even row and back on an odd one run towards CountX.
    if (even != back) {
      if (ix < cx) {
        ++ix;
      } else {
        // At a row end only iy changes; ix stays, so the row change is a pure slow-axis step.
        iy += back ? -1 : 1;
      }
    } else {
      if (ix >= 1) {
        --ix;
      } else {
        iy += back ? -1 : 1;
      }
    }
  } else if (!back) {
    if (ix < cx) {
      ++ix;
    } else {
      // Unidirectional: after a row's last point, the next row starts again at ix 0.
      ++iy;
      ix = 0;
    }
  } else {
    if (ix >= 1) {
      --ix;
    } else {
      // Back from a row start: the last point of the row before, the one
      // the forward scan came from.
      --iy;
      ix = cx;
    }
  }
  TMaeStep s;
  // The step went past the last row or before the first. It reports the current point as its
  // target and carries no operations.
  if (iy < 0 || iy > cy) {
    s.Ended = true;
    s.Ix = ix_;
    s.Iy = iy_;
    s.Target = TargetOf(ix_, iy_);
    return s;
  }
  s.Ix = ix;
  s.Iy = iy;
  s.Target = TargetOf(ix, iy);
  const int32_t dx = ix - ix_;
  const bool rowChanged = iy != iy_;

  if (!pars_.UniDir) {
    // In the serpentine exactly one of ix or iy changed, so each step is a single absolute move, a
    // fast step of ±1, or a slow step of one row.
    if (pars_.AbsPos) {
      s.Ops.push_back(AbsOp(s.Target));
    } else if (!rowChanged && dx != 0) {
      FastStep(s, dx);
    } else if (rowChanged) {
      s.Ops.push_back(RelOp(SlowAxis(), (iy - iy_) * pars_.LenY));
    }
  } else {
    // Only a forward move onto ix 0 of a row after the first counts as a row start. The first row
    // starts at the start position without a pre-position.
    const bool rowStart = !back && ix == 0 && iy > 0;
    if (rowStart) {
      // The row start is approached from the same side as every point.
      TAxisVector pre = s.Target;
      // Example: fast target 10, PosB -0.3. The absolute pre-position is 9.7, then a relative +0.3
      // reaches 10 from below.
      const double b = std::fabs(pars_.PosB);
      pre[static_cast<size_t>(FastAxis() - 1)] -= b;
      s.Ops.push_back(AbsOp(pre));
      s.Ops.push_back(RelOp(FastAxis(), b));
    }
    if (pars_.AbsPos) {
      s.Ops.push_back(AbsOp(s.Target));
    } else if (!rowStart) {
      // Here rowChanged without a row start can only be a step back from a row start, to (cx,
      // iy-1), which is reached absolutely.
      if (rowChanged) {
        s.Ops.push_back(AbsOp(s.Target));  // back to the end of the row before
        if (pars_.MCmd) shortStepArmed_ = true;
      } else if (back) {
        s.Ops.push_back(RelOp(FastAxis(), -pars_.LenX));
        if (pars_.MCmd) shortStepArmed_ = true;
      } else if (pars_.MCmd) {
        // The distance is resent on the first step after a row start (ix 1), after any move back,
        // or when the held sign is not +1.
        if (ix == 1 || shortStepArmed_ || distanceSign_ != 1) {
          TMaeOp set;
          set.Kind = TMaeOp::SetDistance;
          set.Vec[static_cast<size_t>(FastAxis() - 1)] = pars_.LenX;
          s.Ops.push_back(set);
          distanceSign_ = 1;
          shortStepArmed_ = false;
        }
        TMaeOp shortStep;
        shortStep.Kind = TMaeOp::MoveRelShort;
        s.Ops.push_back(shortStep);
      } else {
        s.Ops.push_back(RelOp(FastAxis(), pars_.LenX));
      }
    }
  }
  // The index is committed only here, after the step was found to be within the raster.
  ix_ = ix;
  iy_ = iy;
  return s;
}

// ---------------------------------------------------------------------------
// limits

std::vector<TMaeLimitViolation> MaeanderLimitViolations(const TMaeanderPars& pars, const TAxisVector& start,
                                                        const std::array<TAxisLimits, 2>& limits) {
  TMaeanderStepper geometry(pars, start);
  // The far corner (CountX, CountY) is the only raster point tested against the X and Y limits.
  const TAxisVector far = geometry.TargetOf(pars.CountX, pars.CountY);
  std::vector<TMaeLimitViolation> out;
  auto check = [&](int32_t axis, double value) {
    const TAxisLimits& l = limits[static_cast<size_t>(axis - 1)];
    if (!l.Active) return;
    if (value < l.Min) out.push_back({axis, false, value, l.Min, l.Max});
    if (value > l.Max) out.push_back({axis, true, value, l.Min, l.Max});
  };
  check(1, far[0]);
  check(2, far[1]);
  // The unidirectional scan goes |PosB| before each row start on the fast
  // axis, and the start lies at the row starts' fast coordinate.
  if (pars.UniDir && pars.CountY > 0 && pars.PosB != 0.0) {
    // The pre-position lies |PosB| below the start on the fast axis; for example, start X 5 and
    // PosB 0.5 give 4.5. It is only tested when there is a second row.
    const int32_t fast = geometry.FastAxis();
    const double pre = start[static_cast<size_t>(fast - 1)] - std::fabs(pars.PosB);
    const size_t before = out.size();
    check(fast, pre);
    // One line a side: the far corner may already have said it.
    if (out.size() > before) {
      for (size_t i = 0; i < before; ++i) {
        if (out[i].Axis == out.back().Axis && out[i].Above == out.back().Above) {
          out.pop_back();
          break;
        }
      }
    }
  }
  return out;
}

// One line per violation, joined by newlines. Axis 1 is named X and any other axis Y.
std::string MaeanderLimitText(const std::vector<TMaeLimitViolation>& violations) {
  std::string text;
  for (const TMaeLimitViolation& v : violations) {
    if (!text.empty()) text += "\n";
    text += v.Above ? "Position außerhalb des Verfahrbereichs (über dem Maximum):"
                    : "Position außerhalb des Verfahrbereichs (unter dem Minimum):";
    text += std::string(" ") + (v.Axis == 1 ? "X" : "Y") + (v.Above ? "+" : "-") + " (" + FormatGeneral(v.Value) +
            ") [" + FormatGeneral(v.Min) + " .. " + FormatGeneral(v.Max) + "]";
  }
  return text;
}

bool ReadMaeanderLimits(TVantikGer& api, std::array<TAxisLimits, 2>& limits) {
  for (int32_t axis = 1; axis <= 2; ++axis) {
    TAxisLimits& l = limits[static_cast<size_t>(axis - 1)];
    // Each axis is reset to inactive before its read, so a disabled limit control leaves no stale
    // bounds. On a failed call it returns at once and later axes are not touched.
    l = TAxisLimits{};
    bool on = false;
    if (api.GetLimitControl(axis, on) != 0) return false;
    if (!on) continue;
    if (api.GetLimit(axis, l.Min, l.Max) != 0) return false;
    l.Active = true;
  }
  return true;
}

// ---------------------------------------------------------------------------
// file

bool LoadMaeanderFile(const std::string& fileName, TMaeanderFile& file, std::string& error) {
  std::error_code ec;
  // The error_code overload turns a missing or inaccessible path into false instead of an
  // exception.
  if (!std::filesystem::is_regular_file(fileName, ec)) {
    error = "Die Mäander-Datei \"" + fileName + "\" gibt es nicht oder sie ist keine Datei.";
    return false;
  }
  TMyIniFile ini(fileName);
  if (!ini.LastError().empty()) {
    error = "Die Mäander-Datei \"" + fileName + "\" kann nicht gelesen werden: " + ini.LastError();
    return false;
  }
  TMaeanderFile f;
  // Every value is read strictly: a damaged file is named, never taken
  // as zeros.
  auto integer = [&](const char* key, int32_t def, int32_t min, int32_t max, int32_t& out) {
    // An empty or absent key takes its default. Otherwise the text must parse and lie within
    // min..max, or the error names the key and the range.
    const std::string text = ini.ReadString(kSection, key, "");
    if (text.empty()) {
      out = def;
      return true;
    }
    int32_t v = 0;
    if (!TryParseInt32(text, v) || v < min || v > max) {
      error = "Die Mäander-Datei \"" + fileName + "\" hat bei " + key + " den ungültigen Wert \"" + text +
              "\" (erlaubt " + std::to_string(min) + " bis " + std::to_string(max) + ").";
      return false;
    }
    out = v;
    return true;
  };
  int32_t lenX = 0, lenY = 0, time = 0;
  // The || chain stops at the first bad key, so error holds only that key's message.
  if (!integer("CntX", 5, 1, 30000, f.CountX) || !integer("CntY", 5, 0, 30000, f.CountY) ||
      !integer("LenX", 0, -100000000, 100000000, lenX) || !integer("LenY", 0, -100000000, 100000000, lenY) ||
      !integer("Time", 0, 0, 10000000, time)) {
    return false;
  }
  // Stored in 1/10000 of the length and in milliseconds: LenX 12345 becomes 1.2345, Time 1500
  // becomes 1.5 s.
  f.LenX = lenX / 10000.0;
  f.LenY = lenY / 10000.0;
  f.PauseSeconds = time / 1000.0;
  // The booleans are read through ReadBool, without the strict check used for the integers.
  f.Pause = ini.ReadBool(kSection, "Pause", true);
  f.SwapXY = ini.ReadBool(kSection, "TurnDir", false);
  // The caller's struct is assigned only after every read succeeded.
  file = f;
  return true;
}

bool SaveMaeanderFile(const std::string& fileName, const TMaeanderFile& file, std::string& error) {
  TMyIniFile ini(fileName);
  ini.WriteInteger(kSection, "CntX", file.CountX);
  ini.WriteInteger(kSection, "CntY", file.CountY);
  // Lengths and time are scaled back to the file's integer units before writing.
  ini.WriteInteger(kSection, "LenX", RoundToInt32(file.LenX * 10000.0));
  ini.WriteInteger(kSection, "LenY", RoundToInt32(file.LenY * 10000.0));
  ini.WriteBool(kSection, "Pause", file.Pause);
  ini.WriteInteger(kSection, "Time", RoundToInt32(file.PauseSeconds * 1000.0));
  ini.WriteBool(kSection, "TurnDir", file.SwapXY);
  // Nothing reaches the disk before UpdateFile; its failure is reported with the ini's own error.
  if (!ini.UpdateFile()) {
    error = "Die Mäander-Datei konnte nicht gespeichert werden: " + ini.LastError();
    return false;
  }
  return true;
}

}  // namespace ortax
