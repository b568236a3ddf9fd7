#include "app/AutomationPages.h"

#include <algorithm>
#include <cctype>

#include "automation/TriggerSnapshot.h"
#include "settings/Numbers.h"

namespace ortax {

namespace {

std::string Replace(std::string text, std::string_view key, const std::string& value) {
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
    text.replace(at, key.size(), value);
  }
  return text;
}

// The extension with its dot, upper-cased; empty when the name has none.
std::string UpperExtension(const std::string& fileName) {
  const size_t slash = fileName.find_last_of("/\\");
  const size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = fileName.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace

TMotionRun BlockingRun(TMotionRun wanted, bool meanderExists, bool chainExists, bool programExists) {
  if (wanted == TMotionRun::None) return TMotionRun::None;
  if (meanderExists) return TMotionRun::Meander;
  if (chainExists) return TMotionRun::Chain;
  if (programExists) return TMotionRun::Program;
  return TMotionRun::None;
}

TEndReport ChainEndReport(TChainEnd end, bool stoppedByOperator, bool failureShown) {
  if (end == TChainEnd::Failed && (failureShown || !stoppedByOperator)) return {TEndBox::None, 0, ctFailed};
  if (stoppedByOperator || end == TChainEnd::Stopped) return {TEndBox::Warning, ctStopped, ctStopped};
  return {TEndBox::Information, ctEnded, ctEnded};
}

TEndReport MaeanderEndReport(TMaeEnd end, bool stoppedByOperator, bool failureShown) {
  if (end == TMaeEnd::Failed && (failureShown || !stoppedByOperator)) return {TEndBox::None, 0, mtFailed};
  if (stoppedByOperator || end == TMaeEnd::Stopped) return {TEndBox::Warning, mtStopped, mtStopped};
  return {TEndBox::Information, mtEnded, mtEnded};
}

TKeyTarget SpaceKeyTarget(const TRunKeyState& s) {
  if (s.MaeRunning && s.MaeBreakEnabled && s.Page == 1) return TKeyTarget::MaeBreak;
  if (s.ChainRunning && s.ChainBreakEnabled && s.Page == 2) return TKeyTarget::ChainBreak;
  if (s.ProgRunning) return s.ProgBreakEnabled && s.Page == 3 ? TKeyTarget::ProgBreak : TKeyTarget::Consume;
  return TKeyTarget::PassOn;
}

TKeyTarget ArrowKeyTarget(const TRunKeyState& s, bool right) {
  if (s.MaeRunning) {
    if (right ? s.MaeNextEnabled : s.MaePrevEnabled) return right ? TKeyTarget::MaeNext : TKeyTarget::MaePrev;
    return TKeyTarget::Consume;
  }
  if (s.ChainRunning) {
    if (right ? s.ChainNextEnabled : s.ChainPrevEnabled) return right ? TKeyTarget::ChainNext : TKeyTarget::ChainPrev;
    return TKeyTarget::Consume;
  }
  return TKeyTarget::PassOn;
}

TChainFileKind ChainFileKindOf(const std::string& fileName) {
  const std::string ext = UpperExtension(fileName);
  if (ext == ".OXC") return TChainFileKind::Oxc;
  if (ext == ".BG1") return TChainFileKind::Bg1;
  return TChainFileKind::Other;
}

std::string ChainSaveName(const std::string& remembered, std::string& proposal) {
  proposal.clear();
  if (remembered.empty()) return {};
  if (ChainFileKindOf(remembered) == TChainFileKind::Oxc) return remembered;
  const std::string ext = UpperExtension(remembered);
  proposal = remembered.substr(0, remembered.size() - ext.size()) + ".oxc";
  return {};
}

std::string MaeanderSaveName(const std::string& remembered, bool exists) {
  return !remembered.empty() && exists ? remembered : std::string();
}

std::string WithDefaultExtension(const std::string& fileName, std::string_view extension) {
  if (fileName.empty() || !UpperExtension(fileName).empty()) return fileName;
  return fileName + std::string(extension);
}

std::string ChainLimitQuestion(std::string_view pattern, const TChainLimitViolation& v) {
  std::string text(pattern);
  // %5 first: a value never holds a "%".
  text = Replace(std::move(text), "%5", std::to_string(v.Row));
  text = Replace(std::move(text), "%1", FormatGeneral(v.Value));
  text = Replace(std::move(text), "%2", std::string(1, "XYZA"[std::clamp(v.Axis, 1, 4) - 1]));
  text = Replace(std::move(text), "%3", FormatGeneral(v.Min));
  text = Replace(std::move(text), "%4", FormatGeneral(v.Max));
  return text;
}

std::string TriggerModeNote(std::string_view pattern, int32_t mode) {
  const TTriggerChoice c = SplitTriggerMode(mode);
  if (!c.Clamped) return {};
  std::string text = Replace(std::string(pattern), "%1", std::to_string(mode));
  return Replace(std::move(text), "%2", std::to_string(PackTriggerMode(c)));
}

}  // namespace ortax
