/*
 * Turns prepared pages into pixels: paintPage draws one page's items as rich text, and
 * renderPages, exportPdf and pageImage give it a paged device, a PDF writer or an image to draw
 * on. Positions and sizes stay in layout pixels throughout, and each caller passes the scale from
 * layout pixels to its own device pixels, so the same prepared page serves preview and print.
 */
#include "print/reportrender.h"

#include "print/reportlayout.h"

#include <QAbstractTextDocumentLayout>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QtMath>
#include <algorithm>

namespace report
{

QSizeF pageSizePx(const PreparedPage& page)
{
    return QSizeF(mmToPx(page.sizeMm.width()), mmToPx(page.sizeMm.height()));
}

void paintPage(QPainter& p, const PreparedPage& page, double scale)
{
    // The outer save and restore keep this page's scale off the caller's painter, so one painter
    // can draw several pages in turn.
    p.save();
    p.scale(scale, scale);
    p.fillRect(QRectF(QPointF(0, 0), pageSizePx(page)), Qt::white);
    const double left = mmToPx(page.marginLeftMm);
    const double top = mmToPx(page.marginTopMm);
    for (const PreparedItem& item : page.items) {
        // Each item gets its own document laid out at the page's content width, so every item
        // wraps to the same width.
        QTextDocument doc;
        setupDocument(doc, page.font, page.contentWidthPx, item.html);
        p.save();
        p.translate(left, top + item.y);
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.palette.setColor(QPalette::Text, Qt::black);
        // Clipping to the item's height keeps text that runs past its measured height from
        // painting over the item below it.
        ctx.clip = QRectF(0, 0, page.contentWidthPx, item.height + 1);
        doc.documentLayout()->draw(&p, ctx);
        p.restore();
    }
    p.restore();
}

bool renderPages(const QVector<PreparedPage>& pages, QPagedPaintDevice& device)
{
    if (pages.isEmpty())
        return false;
    auto layoutFor = [](const PreparedPage& page) {
        return QPageLayout(QPageSize(page.sizeMm, QPageSize::Millimeter), QPageLayout::Portrait,
                           QMarginsF(0, 0, 0, 0));
    };
    // The first page's layout is set before the painter begins, because the painter starts on the
    // page size in force at that moment; each later page sets its layout before newPage.
    device.setPageLayout(layoutFor(pages.first()));
    QPainter p;
    if (!p.begin(&device))
        return false;
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            device.setPageLayout(layoutFor(pages[i]));
            if (!device.newPage())
                return false;
        }
        // Device pixels per layout pixel; the full-page rectangle starts at the paper's edge.
        const double scale = device.logicalDpiX() / Report::layoutDpi;
        paintPage(p, pages[i], scale);
    }
    return p.end();
}

bool exportPdf(const QVector<PreparedPage>& pages, const QString& file, const QString& title)
{
    QPdfWriter writer(file);
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("Vornix"));
    if (!title.isEmpty())
        writer.setTitle(title);
    return renderPages(pages, writer);
}

QImage pageImage(const PreparedPage& page, double zoom)
{
    const QSizeF px = pageSizePx(page) * zoom;
    // Rounding up, with at least one pixel each way, keeps a tiny zoom from producing a null image
    // that the painter could not open.
    QImage image(std::max(1, qCeil(px.width())), std::max(1, qCeil(px.height())),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintPage(p, page, zoom);
    p.end();
    return image;
}

} // namespace report
