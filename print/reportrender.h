#pragma once

#include "print/report.h"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QVector>

class QPainter;
class QPagedPaintDevice;

namespace report
{

// The full page, margins included, in layout pixels.
QSizeF pageSizePx(const PreparedPage& page);
// Draws one prepared page with its top-left corner at the painter's origin, at `scale`
// device pixels per layout pixel.
void paintPage(QPainter& p, const PreparedPage& page, double scale);
// Renders prepared pages to a paged device (PDF writer, printer), one device page each, each
// device page the size of its prepared page. False when there is nothing to render or the
// device refuses.
bool renderPages(const QVector<PreparedPage>& pages, QPagedPaintDevice& device);
// Writes prepared pages to a PDF file at 600 dots per inch.
bool exportPdf(const QVector<PreparedPage>& pages, const QString& file, const QString& title);
// One prepared page as an image on white, `zoom` image pixels per layout pixel.
QImage pageImage(const PreparedPage& page, double zoom);

} // namespace report
