/*
 * Turns the parsed bands into pages of measured rich-text items. Each band's source passes through
 * expandBand (directives, then memo and line objects, then expressions), is measured by a
 * QTextDocument laid out on a fixed-resolution image, and is placed at a running y offset. A page
 * is closed with its footer, and a new one opened with its header, when an item would overrun the
 * space left above the footer. The group expression is re-evaluated row by row to find each
 * group's extent, so aggregates in its header and footer see only that group's rows. Page and
 * total markers are filled in once every page exists.
 */
#include "print/reportlayout.h"

#include "print/reportexpr.h"
#include "print/reportparse.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QRegularExpression>
#include <QTextDocument>
#include <algorithm>
#include <functional>

namespace report
{

namespace
{

// Millimetres per inch, used by mmToPx and pxToMm.
constexpr double mmPerInch = 25.4;

// The object an element's name attribute names, when the program knows it.
const ReportObject* namedObject(const QMap<QString, ReportObject>& objects, const QString& attributes)
{
    // An element without a name attribute is never looked up, so it prints from its own
    // attributes.
    const QString name = attributeValue(attributes, QStringLiteral("name"));
    if (name.isEmpty())
        return nullptr;
    auto it = objects.constFind(name);
    return it == objects.constEnd() ? nullptr : &it.value();
}

// The text with every match of `element` replaced by what `replace` makes of it.
QString replaceElements(const QString& text, const QRegularExpression& element,
                        const std::function<QString(const QRegularExpressionMatch&)>& replace)
{
    // Copies the text between matches unchanged and appends the replacement for each match; last
    // is the end of the previous match, so "a<memo>x</memo>b" becomes "a", the replacement, then
    // "b".
    QString out;
    qsizetype last = 0;
    for (auto it = element.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        out += replace(m);
    }
    out += text.mid(last);
    return out;
}

// The device every band is laid out on: 96 dots per inch whatever the screen, so a template
// measures the same in tests, previews, printouts and PDF files.
QPaintDevice* layoutDevice()
{
    // Static, so one image serves every document for the program's life; QImage stores resolution
    // per metre, so 96 dpi becomes qRound(96 / 0.0254) = 3780 dots per metre.
    static QImage image = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        i.setDotsPerMeterX(qRound(Report::layoutDpi / 0.0254));
        i.setDotsPerMeterY(qRound(Report::layoutDpi / 0.0254));
        return i;
    }();
    return &image;
}

} // namespace

void setupDocument(QTextDocument& doc, const QFont& font, double width, const QString& html)
{
    // The device is set before the HTML so the layout takes its font metrics from this image, not
    // from the screen.
    doc.documentLayout()->setPaintDevice(layoutDevice());
    // No ligatures: a fiscal code must print letter by letter ("ff" stays two letters).
    QFont f = font;
    f.setStyleStrategy(QFont::PreferNoShaping);
    doc.setDefaultFont(f);
    // No document margin, so the measured height is the band's content alone; page margins are
    // applied separately through marginLeftMm and marginTopMm.
    doc.setDocumentMargin(0);
    doc.setTextWidth(width);
    doc.setHtml(html);
}

// At 96 dpi, 25.4 mm gives 96 px and a 210 mm width gives about 793.7 px.
double mmToPx(double mm)
{
    return mm / mmPerInch * Report::layoutDpi;
}
double pxToMm(double px)
{
    return px / Report::layoutDpi * mmPerInch;
}

QString substituteObjects(const QString& text, const QMap<QString, ReportObject>& objects)
{
    // Memos are replaced first, lines second. A named object decides visibility, attributes and
    // text; an unnamed element uses its own visible attribute.
    const QString memos =
        replaceElements(text, memoElement(), [&](const QRegularExpressionMatch& m) -> QString {
            const ReportObject* o = namedObject(objects, m.captured(1));
            // A hidden element is removed together with its text.
            if (!(o ? o->visible : visibleAttribute(m.captured(1))))
                return QString();
            // The name and visible attributes are dropped so they do not reach the <p> element.
            const QString attrs =
                o ? o->attributes
                  : removeAttributes(m.captured(1), {QStringLiteral("name"), QStringLiteral("visible")});
            // Memo text is inserted as rich text; because expandBand substitutes expressions
            // afterwards, [expression] fields in text set by the program are still filled in.
            return QStringLiteral("<p %1>").arg(attrs) + (o ? o->text : m.captured(2)) +
                   QStringLiteral("</p>");
        });
    return replaceElements(memos, lineElement(), [&](const QRegularExpressionMatch& m) -> QString {
        const ReportObject* o = namedObject(objects, m.captured(1));
        if (!(o ? o->visible : visibleAttribute(m.captured(1))))
            return QString();
        // The colour comes from the element in the band, escaped, with black when none is given.
        QString color = attributeValue(m.captured(1), QStringLiteral("color"));
        if (color.isEmpty())
            color = QStringLiteral("#000000");
        // A one-row table with a coloured cell of a tiny font: a thin rule across the width.
        return QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" "
                              "style=\"margin-top:3px; margin-bottom:3px;\"><tr><td bgcolor=\"%1\" "
                              "style=\"font-size:1px;\">&nbsp;</td></tr></table>")
            .arg(color.toHtmlEscaped());
    });
}

QVector<PreparedPage> layoutPages(const QVector<ReportBand>& bands,
                                  const QMap<QString, ReportObject>& objects, const ReportPage& page,
                                  const QFont& font, const QHash<QString, Dataset>& datasets,
                                  Expressions& expressions, QStringList& warnings)
{
    QVector<PreparedPage> pages;
    const QSizeF size = page.orientedSize();
    const double contentWidth = mmToPx(size.width() - page.marginLeft - page.marginRight);
    // A roll page gets a practically unlimited height, so no band ever breaks it.
    const double contentHeight =
        page.roll ? 1e12 : mmToPx(size.height() - page.marginTop - page.marginBottom);

    // Only the first band of each type is used; a second band of the same type is ignored.
    auto bandOf = [&](ReportBand::Type t) -> const ReportBand* {
        for (const ReportBand& b : bands)
            if (b.type == t)
                return &b;
        return nullptr;
    };
    const ReportBand* title = bandOf(ReportBand::Title);
    const ReportBand* pageHeader = bandOf(ReportBand::PageHeader);
    const ReportBand* pageFooter = bandOf(ReportBand::PageFooter);
    const ReportBand* groupHeader = bandOf(ReportBand::GroupHeader);
    const ReportBand* groupFooter = bandOf(ReportBand::GroupFooter);
    const ReportBand* data = bandOf(ReportBand::Data);
    const ReportBand* summary = bandOf(ReportBand::Summary);

    RowContext ctx;
    // A static empty dataset keeps ctx.dataset from ever being null: a missing dataset gives a
    // warning and zero rows, so the data band prints nothing.
    static const Dataset empty;
    if (data) {
        const auto it = datasets.constFind(data->dataset);
        ctx.dataset = it == datasets.constEnd() ? nullptr : &it.value();
        ctx.datasetName = data->dataset;
        ctx.bandName = data->name;
        if (!ctx.dataset) {
            warnings << QStringLiteral("datová sada „%1“ není připojena").arg(data->dataset);
            ctx.dataset = &empty;
        }
    } else {
        ctx.dataset = &empty;
    }
    const int rowCount = int(ctx.dataset->rows.size());
    ctx.rangeBegin = 0;
    ctx.rangeEnd = rowCount;
    // Row 0 is current before the loop, so the title, the first page header and the footer are
    // evaluated against the first row; -1 when there are no rows.
    ctx.row = rowCount > 0 ? 0 : -1;

    // Directives run first so #if can remove lines before objects and expressions are expanded.
    auto expandBand = [&](const ReportBand& band, const RowContext& at) {
        return expressions.substitute(
            substituteObjects(expressions.applyDirectives(band.source, at), objects), at);
    };

    // One measuring document is reused for every height.
    QTextDocument measure;
    auto heightOf = [&](const QString& html) {
        setupDocument(measure, font, contentWidth, html);
        return measure.size().height();
    };

    PreparedPage current;
    double y = 0;
    double footerHeight = 0;
    QString footerHtml;
    auto startPage = [&]() {
        current = PreparedPage();
        current.sizeMm = size;
        current.marginLeftMm = page.marginLeft;
        current.marginTopMm = page.marginTop;
        current.contentWidthPx = contentWidth;
        current.font = font;
        y = 0;
        if (pageHeader) {
            const QString html = expandBand(*pageHeader, ctx);
            const double h = heightOf(html);
            current.items << PreparedItem{y, h, html};
            y += h;
        }
    };
    // A page that holds only its header is never broken again, so a band taller than the page is
    // placed anyway instead of starting empty pages without end.
    const int headerItems = pageHeader ? 1 : 0;
    auto finishPage = [&]() {
        if (pageFooter) {
            const QString html = expandBand(*pageFooter, ctx);
            const double h = heightOf(html);
            // On a fixed page the footer sits at the bottom of the content area; on a roll it
            // follows the content.
            const double at = page.roll ? y : contentHeight - h;
            current.items << PreparedItem{at, h, html};
            if (page.roll)
                y += h;
        }
        if (page.roll)
            current.sizeMm.setHeight(std::max(40.0, pxToMm(y) + page.marginTop + page.marginBottom));
        pages << current;
    };
    auto place = [&](const QString& html) {
        const double h = heightOf(html);
        // The break reserves footerHeight, the footer's height measured once before any content
        // was placed.
        if (!page.roll && y + h > contentHeight - footerHeight && current.items.size() > headerItems) {
            finishPage();
            startPage();
        }
        current.items << PreparedItem{y, h, html};
        y += h;
    };

    // The footer is measured before the first page so place can keep room for it from the start.
    if (pageFooter) {
        footerHtml = expandBand(*pageFooter, ctx);
        footerHeight = heightOf(footerHtml);
    }

    startPage();
    if (title)
        place(expandBand(*title, ctx));

    if (data) {
        QString groupValue;
        int groupStart = 0;
        for (int r = 0; r < rowCount; ++r) {
            ctx.row = r;
            if (groupHeader) {
                bool ok = true;
                const QString value = plainText(expressions.evaluate(groupHeader->groupExpression, ctx, &ok));
                // A group starts on the first row and whenever the group value changes from the
                // previous row.
                if (r == 0 || value != groupValue) {
                    groupValue = value;
                    groupStart = r;
                    // The group's rows, for aggregates in its header and footer.
                    int end = r + 1;
                    RowContext probe = ctx;
                    for (; end < rowCount; ++end) {
                        probe.row = end;
                        if (plainText(expressions.evaluate(groupHeader->groupExpression, probe, &ok)) !=
                            groupValue)
                            break;
                    }
                    ctx.rangeBegin = groupStart;
                    ctx.rangeEnd = end;
                    place(expandBand(*groupHeader, ctx));
                }
            }
            // Without a group header, aggregates run over all rows.
            if (!groupHeader) {
                ctx.rangeBegin = 0;
                ctx.rangeEnd = rowCount;
            }
            place(expandBand(*data, ctx));
            if (groupHeader && groupFooter) {
                bool ok = true;
                RowContext next = ctx;
                next.row = r + 1;
                // A row ends its group when it is the last row or the next row's group value
                // differs; the footer is then expanded with the range of the group that ends.
                const bool last =
                    r + 1 >= rowCount ||
                    plainText(expressions.evaluate(groupHeader->groupExpression, next, &ok)) != groupValue;
                if (last)
                    place(expandBand(*groupFooter, ctx));
            }
        }
    }

    // The summary's aggregates run over all rows, with the last row current.
    ctx.rangeBegin = 0;
    ctx.rangeEnd = rowCount;
    ctx.row = rowCount > 0 ? rowCount - 1 : -1;
    if (summary)
        place(expandBand(*summary, ctx));
    finishPage();

    // Markers are replaced only after all pages exist so the total is known: with 3 pages, items
    // on page 2 get "2" and "3".
    const QString total = QString::number(pages.size());
    for (int i = 0; i < pages.size(); ++i) {
        for (PreparedItem& item : pages[i].items) {
            item.html.replace(pageMarker(), QString::number(i + 1));
            item.html.replace(totalMarker(), total);
        }
    }
    return pages;
}

} // namespace report
