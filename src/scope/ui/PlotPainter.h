// Paints a plot scene (scope/PlotGeometry.h) with a QPainter: background,
// fine grid, frame, main grid, labels, traces, XY points, markers and
// cursors, without antialiasing, so that a line lands on the pixels the
// geometry names.
#pragma once

#include <QColor>
#include <QImage>

#include <cstdint>

#include "scope/PlotGeometry.h"

class QPainter;

namespace ortax {

// 0x00BBGGRR as a QColor.
QColor PlotColor(uint32_t bgr);
uint32_t PlotColorValue(const QColor& color);

void PaintPlotScene(QPainter& painter, const TPlotScene& scene);

// The scene on a new image of the picture's size, painted with `font`
// (whose pixel height must be the FontHeight the scene was built with).
QImage RenderPlotScene(const TPlotScene& scene, int width, int height, const QFont& font);

}  // namespace ortax
