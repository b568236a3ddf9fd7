/*
 * Draws an oscilloscope record into a PNG file the way the plot window draws it. A Qt GUI
 * application must exist, so an offscreen one is created for the call when there is none. The
 * record is autoscaled, laid out at the fixed picture size using the default font's line height,
 * rendered, and encoded into memory. The target file is replaced only once the whole PNG exists.
 */
#include "CliScopePng.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>

#include <memory>

#include "platform/AtomicFile.h"
#include "scope/Oszi.h"
#include "scope/PlotGeometry.h"
#include "scope/ui/PlotPainter.h"

namespace ortax::cli {

bool WriteScopePng(scope::TOszi& oszi, const std::string& file, std::string& error) {
  // Painting text needs a GUI application; the offscreen platform needs no
  // display.
  std::unique_ptr<QGuiApplication> app;
  // An application that already exists is reused and left alone; one made here is destroyed on
  // return. The argc and argv are static because QGuiApplication keeps referring to them.
  if (!QGuiApplication::instance()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "ortax-cli";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QGuiApplication>(argc, argv);
  }
  // Each trace fills the picture whatever the stored scales are.
  oszi.Autoscale = true;
  // Autoscale stays set on the caller's oszi after this returns.
  oszi.ApplyAutoscale();
  const QFont font;
  TPlotInput in;
  FillPlotInput(oszi, true, kScopePngWidth, kScopePngHeight, QFontMetrics(font).height(), in);
  const QImage image = RenderPlotScene(BuildPlotScene(in), kScopePngWidth, kScopePngHeight, font);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // A null image, a buffer that will not open or a failed encoding all give the same error, and
  // the file is then not touched.
  if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
    error = "the picture could not be made";
    return false;
  }
  const auto written = platform::ReplaceFileContents(file, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  if (!written) {
    error = written.Error;
    return false;
  }
  return true;
}

}  // namespace ortax::cli
