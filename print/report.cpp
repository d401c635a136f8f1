/*
 * Holds one loaded template (bands, named objects, page, font) together with the variables,
 * datasets and functions the caller sets, and turns them into prepared pages on prepare(). The
 * expected order is load, then set values, then prepare(), then render: prepare() hands every
 * piece to the layout with an expression evaluator that appends to the same warning list the
 * loader filled. The rendering members are static and take the pages as arguments, so they need no
 * loaded template.
 */
#include "print/report.h"

#include "print/reportexpr.h"
#include "print/reportlayout.h"
#include "print/reportparse.h"
#include "print/reportrender.h"

#include <QFile>
#include <QImage>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringDecoder>

// The engine's parts: reportparse (template source), reportexpr ([expressions], #if),
// reportlayout (bands into pages), reportrender (pages onto a device, PDF, images).

QVariant Dataset::value(int row, const QString& name) const
{
    // Looks the column up by exact name; an unknown column or a row outside the stored rows gives
    // an invalid QVariant rather than an error.
    const int c = column(name);
    if (c < 0 || row < 0 || row >= rows.size())
        return {};
    return rows[row].value(c);
}

// Reads every remaining row at once, so the query must already be executed and is left past its
// last row. With duplicate names, column() finds the first.
Dataset Dataset::fromQuery(QSqlQuery& q)
{
    Dataset d;
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i)
        d.columns << r.fieldName(i);
    while (q.next()) {
        QVariantList row;
        row.reserve(d.columns.size());
        for (int i = 0; i < d.columns.size(); ++i)
            row << q.value(i);
        d.rows << row;
    }
    return d;
}

Report::Report()
{
    // Sets the default page and font that a template without its own settings keeps.
    clear();
}
Report::~Report() = default;

void Report::clear()
{
    m_fileName.clear();
    m_source.clear();
    m_loaded = false;
    m_bands.clear();
    m_objects.clear();
    m_variables.clear();
    m_datasets.clear();
    m_functions.clear();
    m_page = ReportPage();
    // A template's own font replaces this one in loadFromText(). An invalid m_now below makes
    // [DATE] and [TIME] read the clock at evaluation time.
    m_font = QFont(QStringLiteral("DejaVu Sans"), 9);
    m_printerName.clear();
    m_warnings.clear();
    m_now = QDateTime();
}

bool Report::loadFromFile(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    // A stateless decoder turns invalid UTF-8 into replacement characters, so a damaged file still
    // loads instead of failing.
    auto decode = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    loadFromText(decode(bytes));
    // Set only after the text is parsed. A direct loadFromText() leaves the previous file name in
    // place.
    m_fileName = file;
    return true;
}

void Report::loadFromText(const QString& source)
{
    m_source = source;
    if (m_source.startsWith(QChar(0xFEFF)))
        m_source.remove(0, 1);
    m_loaded = true;
    // The current page and font go in as defaults that the template may override. The warnings are
    // replaced, so warnings from an earlier load are dropped.
    const report::Template t = report::parseTemplate(m_source, m_page, m_font);
    m_bands = t.bands;
    m_objects = t.objects;
    m_page = t.page;
    m_font = t.font;
    m_warnings = t.warnings;
}

void Report::setVariable(const QString& name, const QVariant& value)
{
    m_variables.insert(name, value);
}

void Report::setDataset(const QString& name, const Dataset& rows)
{
    m_datasets.insert(name, rows);
}

const Dataset* Report::dataset(const QString& name) const
{
    auto it = m_datasets.constFind(name);
    return it == m_datasets.constEnd() ? nullptr : &it.value();
}

void Report::registerFunction(const QString& name, Function f)
{
    // Stored in upper case because the evaluator upper-cases the called name, which makes function
    // calls case-insensitive.
    m_functions.insert(name.toUpper(), std::move(f));
}

ReportObject* Report::findObject(const QString& name)
{
    auto it = m_objects.find(name);
    return it == m_objects.end() ? nullptr : &it.value();
}

void Report::appendToSummary(const QString& bandSource)
{
    for (ReportBand& b : m_bands)
        if (b.type == ReportBand::Summary) {
            b.source += bandSource;
            return;
        }
    ReportBand summary;
    summary.type = ReportBand::Summary;
    summary.source = bandSource;
    m_bands << summary;
}

// The margins of a non-roll page are kept. Leaving a roll page resets all four to 10 mm.
void Report::setA4(bool landscape)
{
    const ReportPage old = m_page;
    m_page.roll = false;
    m_page.sizeMm = QSizeF(210, 297);
    m_page.landscape = landscape;
    if (old.roll) {
        m_page.marginLeft = m_page.marginRight = 10;
        m_page.marginTop = m_page.marginBottom = 10;
    }
}

void Report::prepare()
{
    m_pages.clear();
    // With no template loaded, the result is no pages at all.
    if (!m_loaded)
        return;
    // The evaluator appends to m_warnings, which prepare() does not clear, so a second prepare()
    // repeats its warnings after the first.
    report::Expressions expressions(m_variables, m_datasets, m_functions, m_now, m_warnings);
    m_pages = report::layoutPages(m_bands, m_objects, m_page, m_font, m_datasets, expressions, m_warnings);
}

QSizeF Report::pageSizePx(const PreparedPage& page)
{
    return report::pageSizePx(page);
}

void Report::paintPage(QPainter& p, const PreparedPage& page, double scale)
{
    report::paintPage(p, page, scale);
}

bool Report::renderPages(const QVector<PreparedPage>& pages, QPagedPaintDevice& device)
{
    return report::renderPages(pages, device);
}

bool Report::exportPdf(const QVector<PreparedPage>& pages, const QString& file, const QString& title)
{
    return report::exportPdf(pages, file, title);
}

QImage Report::pageImage(const PreparedPage& page, double zoom)
{
    return report::pageImage(page, zoom);
}
