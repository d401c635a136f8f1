/*
 * Shows prepared pages in a scroll area. relayout stacks the pages in one column, `gap` pixels
 * apart, as rectangles on an inner canvas, and the canvas repaints only the pages that touch the
 * damaged area. A left-button release emits clicked, whether it lands on a page (canvas) or beside
 * the pages (viewport filter). setPages, setZoom and clearPages all relayout, so `rects` always
 * matches m_pages index for index.
 */
#include "print/ui/reportpreview.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace
{
constexpr int gap = 8;
}

class ReportPreview::Canvas : public QWidget
{
  public:
    explicit Canvas(ReportPreview* owner) : QWidget(owner), m_owner(owner) {}

    // One rectangle per page in canvas coordinates, in the same order as the owner's pages.
    QVector<QRect> rects;

  protected:
    // A click on the pages is the pane's click. Accepting the release keeps it from also
    // travelling on to the viewport below, which would report the same click a second time.
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton) {
            e->ignore();
            return;
        }
        e->accept();
        emit m_owner->clicked();
    }

    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(this);
        p.fillRect(e->rect(), QColor(0xe0, 0xe0, 0xe0));
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        for (int i = 0; i < rects.size(); ++i) {
            if (!rects[i].intersects(e->rect()))
                continue;
            // A grey copy offset by two pixels draws the page's shadow; relayout adds two pixels
            // to the canvas for it.
            p.fillRect(rects[i].translated(2, 2), QColor(0xa0, 0xa0, 0xa0));
            p.save();
            p.translate(rects[i].topLeft());
            p.setClipRect(QRect(QPoint(0, 0), rects[i].size()));
            // At this point one layout pixel is `m_zoom` canvas pixels.
            Report::paintPage(p, m_owner->m_pages[i], m_owner->m_zoom);
            p.restore();
        }
    }

  private:
    ReportPreview* m_owner;
};

ReportPreview::ReportPreview(QWidget* parent) : QScrollArea(parent), m_canvas(new Canvas(this))
{
    setWidget(m_canvas);
    setWidgetResizable(false);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setBackgroundRole(QPalette::Dark);
    // Clicks on the pages reach the canvas; clicks beside them reach the viewport.
    viewport()->installEventFilter(this);
    relayout();
}

void ReportPreview::setPages(const QVector<PreparedPage>& pages)
{
    m_pages = pages;
    relayout();
    verticalScrollBar()->setValue(0);
}

void ReportPreview::clearPages()
{
    setPages({});
}

void ReportPreview::setZoom(double zoom)
{
    m_zoom = std::clamp(zoom, 0.1, 5.0);
    relayout();
}

int ReportPreview::currentPage() const
{
    // A page counts as current while its bottom, plus the gap, is at or below a third of the
    // viewport: scrolled to 0 in a 600 pixel viewport, y is 200, so a first page ending at 150
    // gives way to the second.
    const int y = verticalScrollBar()->value() + viewport()->height() / 3;
    for (int i = 0; i < m_canvas->rects.size(); ++i)
        if (m_canvas->rects[i].bottom() + gap >= y)
            return i;
    // Below every page this is the last one, and with no pages it is 0.
    return std::max(0, int(m_canvas->rects.size()) - 1);
}

void ReportPreview::showPage(int index)
{
    if (index < 0 || index >= m_canvas->rects.size())
        return;
    verticalScrollBar()->setValue(m_canvas->rects[index].top() - gap);
}

void ReportPreview::relayout()
{
    m_canvas->rects.clear();
    int y = gap;
    int width = 0;
    for (const PreparedPage& page : m_pages) {
        const QSizeF s = Report::pageSizePx(page) * m_zoom;
        const QSize size(qCeil(s.width()), qCeil(s.height()));
        m_canvas->rects << QRect(QPoint(gap, y), size);
        y += size.height() + gap;
        width = std::max(width, size.width());
    }
    // The width takes the widest page plus a gap on each side and the shadow; `y` already ends
    // with a trailing gap.
    m_canvas->resize(width + 2 * gap + 2, y + 2);
    m_canvas->update();
}

bool ReportPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == viewport() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        emit clicked();
        // Returning false lets the viewport go on handling the release as usual.
        return false;
    }
    return QScrollArea::eventFilter(watched, event);
}
