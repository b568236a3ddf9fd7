// "ortax-cli scope --png": the record drawn as the oscilloscope window draws
// it, written as a PNG picture. Built only where the program's windows are
// built (it paints with Qt, on the offscreen platform: no display needed).
#pragma once

#include <string>

namespace ortax::scope {
class TOszi;
}

namespace ortax::cli {

// The picture's size in pixels.
inline constexpr int kScopePngWidth = 1024;
inline constexpr int kScopePngHeight = 600;

// Draws the prepared record of `oszi` (autoscaled, so every trace fills
// the picture) and replaces `file` with it. False with `error` when the
// picture could not be made or written (no file is left half written).
bool WriteScopePng(scope::TOszi& oszi, const std::string& file, std::string& error);

}  // namespace ortax::cli
