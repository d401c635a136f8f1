/*
 * Reads a template's text line by line into a Template. Lines starting with ## are skipped; #page
 * and #font lines set the page and font; a #band line opens a new band, and the raw lines that
 * follow are appended to it. Text outside a band gives a warning unless blank. Once all lines are
 * read, every band is scanned for named memo and line elements, using the same patterns the layout
 * code uses to substitute them.
 */
#include "print/reportparse.h"

#include <QRegularExpression>

namespace report
{

QString attributeValue(const QString& attributes, const QString& name)
{
    // Only name="value" with double quotes is read; names compare case-insensitively and the first
    // match wins, so "COLOR" finds color="#f00" and gives "#f00"; a missing attribute gives an
    // empty string.
    static const QRegularExpression re(QStringLiteral("\\b([A-Za-z_]+)\\s*=\\s*\"([^\"]*)\""));
    auto it = re.globalMatch(attributes);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(1).compare(name, Qt::CaseInsensitive) == 0)
            return m.captured(2);
    }
    return {};
}

QString removeAttributes(QString attributes, const QStringList& names)
{
    // Each named attribute is removed wherever it occurs, case-insensitively, and the spaces left
    // at the ends are trimmed.
    for (const QString& n : names)
        attributes.remove(QRegularExpression(QStringLiteral("\\b%1\\s*=\\s*\"[^\"]*\"").arg(n),
                                             QRegularExpression::CaseInsensitiveOption));
    return attributes.trimmed();
}

const QRegularExpression& memoElement()
{
    // The lazy match keeps two memos in one band from merging into one match; DotMatchesEverything
    // lets memo text span lines.
    static const QRegularExpression re(QStringLiteral("<memo\\b([^>]*)>(.*?)</memo>"),
                                       QRegularExpression::DotMatchesEverythingOption |
                                           QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& lineElement()
{
    // Matches <line ...>, <line .../> and a </line> directly after either.
    static const QRegularExpression re(QStringLiteral("<line\\b([^>]*?)/?>(</line>)?"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

bool visibleAttribute(const QString& attributes)
{
    // Only the value false, in any case, hides an element; a missing or other value means visible.
    return attributeValue(attributes, QStringLiteral("visible")).toLower() != QStringLiteral("false");
}

namespace
{

// "#page roll <width>", "#page A4", "#page <width> <height>", then "landscape", "portrait",
// "margins <left> <top> <right> <bottom>" in any order.
void readPage(const QString& line, int lineNo, Template& t)
{
    // mid(6) skips "#page ".
    const QStringList w = line.mid(6).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ReportPage p;
    int i = 0;
    if (i < w.size() && w[i].compare(QStringLiteral("roll"), Qt::CaseInsensitive) == 0) {
        p.roll = true;
        ++i;
        // A roll without a width is 80 mm wide; its height stays 0 because a roll page grows with
        // its content.
        p.sizeMm = QSizeF(i < w.size() ? w[i++].toDouble() : 80.0, 0);
        p.marginLeft = p.marginRight = 3;
        p.marginTop = p.marginBottom = 4;
    } else if (i < w.size() && w[i].compare(QStringLiteral("A4"), Qt::CaseInsensitive) == 0) {
        ++i;
        p.sizeMm = QSizeF(210, 297);
    } else if (i + 1 < w.size()) {
        p.sizeMm = QSizeF(w[i].toDouble(), w[i + 1].toDouble());
        i += 2;
    }
    // These keywords compare case-sensitively, unlike roll and A4; "margins" takes the four
    // following numbers, which i += 4 and the loop's ++i step past.
    for (; i < w.size(); ++i) {
        if (w[i] == QStringLiteral("landscape"))
            p.landscape = true;
        else if (w[i] == QStringLiteral("portrait"))
            p.landscape = false;
        else if (w[i] == QStringLiteral("margins") && i + 4 < w.size()) {
            p.marginLeft = w[i + 1].toDouble();
            p.marginTop = w[i + 2].toDouble();
            p.marginRight = w[i + 3].toDouble();
            p.marginBottom = w[i + 4].toDouble();
            i += 4;
        }
    }
    // A non-number reads as 0, so "#page roll abc" has width 0, fails here, and the page reverts
    // to ReportPage defaults rather than to the page given to parseTemplate.
    if (p.sizeMm.width() <= p.marginLeft + p.marginRight) {
        t.warnings << QStringLiteral("řádek %1: neplatný rozměr stránky").arg(lineNo);
        p = ReportPage();
    }
    t.page = p;
}

// "#font <family> <size in points>"
void readFont(const QString& line, int lineNo, Template& t)
{
    const QString fontLine = line.mid(6).trimmed();
    // The last space splits family from size, so "#font Sans Serif 8.5" gives family "Sans Serif"
    // at 8.5 points; setPointSizeF keeps the fraction.
    const int sp = int(fontLine.lastIndexOf(u' '));
    bool ok = false;
    const double size = sp > 0 ? fontLine.mid(sp + 1).toDouble(&ok) : 0;
    if (ok && size > 0) {
        t.font = QFont(fontLine.left(sp).trimmed(), 9);
        t.font.setPointSizeF(size);
    } else {
        t.warnings << QStringLiteral("řádek %1: #font chce název a velikost").arg(lineNo);
    }
}

// "#band <kind> [arguments]"; false (with a warning) for a kind the engine does not know.
bool readBand(const QString& line, int lineNo, Template& t)
{
    const QString rest = line.mid(6).trimmed();
    // The kind compares case-insensitively; the arguments are the rest of the line.
    const QString kind = rest.section(u' ', 0, 0).toLower();
    const QString args = rest.section(u' ', 1).trimmed();
    ReportBand b;
    if (kind == QStringLiteral("title"))
        b.type = ReportBand::Title;
    else if (kind == QStringLiteral("pageheader"))
        b.type = ReportBand::PageHeader;
    else if (kind == QStringLiteral("pagefooter"))
        b.type = ReportBand::PageFooter;
    else if (kind == QStringLiteral("summary"))
        b.type = ReportBand::Summary;
    else if (kind == QStringLiteral("groupheader")) {
        b.type = ReportBand::GroupHeader;
        b.groupExpression = args;
    } else if (kind == QStringLiteral("groupfooter"))
        b.type = ReportBand::GroupFooter;
    else if (kind == QStringLiteral("data")) {
        b.type = ReportBand::Data;
        // "#band data items Detail" reads dataset items and band name Detail; without a name the
        // band is MasterData1.
        b.dataset = args.section(u' ', 0, 0);
        b.name = args.section(u' ', 1, 1);
        if (b.name.isEmpty())
            b.name = QStringLiteral("MasterData1");
    } else {
        t.warnings << QStringLiteral("řádek %1: neznámý druh pásu „%2“").arg(lineNo).arg(kind);
        // Returning false closes the band, so the lines that follow are not appended to the
        // previous band and each warns instead.
        return false;
    }
    t.bands << b;
    return true;
}

ReportObject objectOf(ReportObject::Kind kind, const QString& attributes)
{
    ReportObject o;
    o.kind = kind;
    o.name = attributeValue(attributes, QStringLiteral("name"));
    o.visible = visibleAttribute(attributes);
    return o;
}

// The named <memo> and <line> objects of the bands, for the program to change before printing.
void collectObjects(Template& t)
{
    // Only named elements are kept; QMap::insert replaces, so a name used twice keeps the last
    // element found. A memo keeps its attributes without name and visible; a line keeps them
    // whole.
    for (const ReportBand& b : t.bands) {
        for (auto it = memoElement().globalMatch(b.source); it.hasNext();) {
            const auto m = it.next();
            ReportObject o = objectOf(ReportObject::Memo, m.captured(1));
            o.attributes =
                removeAttributes(m.captured(1), {QStringLiteral("name"), QStringLiteral("visible")});
            o.text = m.captured(2);
            if (!o.name.isEmpty())
                t.objects.insert(o.name, o);
        }
        for (auto it = lineElement().globalMatch(b.source); it.hasNext();) {
            const auto m = it.next();
            ReportObject o = objectOf(ReportObject::Line, m.captured(1));
            o.attributes = m.captured(1);
            if (!o.name.isEmpty())
                t.objects.insert(o.name, o);
        }
    }
}

} // namespace

Template parseTemplate(const QString& source, const ReportPage& page, const QFont& font)
{
    Template t;
    t.page = page;
    t.font = font;
    // \r\n is tried first so it counts as one break, keeping line numbers in warnings right.
    const QStringList lines = source.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    bool inBand = false;
    int lineNo = 0;
    for (const QString& raw : lines) {
        ++lineNo;
        const QString line = raw.trimmed();
        // ## lines are dropped even inside a band; other # lines such as #if stay in the band
        // source for applyDirectives.
        if (line.startsWith(QStringLiteral("##")))
            continue;
        if (line.startsWith(QStringLiteral("#page "))) {
            readPage(line, lineNo, t);
            continue;
        }
        if (line.startsWith(QStringLiteral("#font "))) {
            readFont(line, lineNo, t);
            continue;
        }
        if (line.startsWith(QStringLiteral("#band "))) {
            inBand = readBand(line, lineNo, t);
            continue;
        }
        // The untrimmed line is kept, each ending in a newline, so the band source keeps its
        // original line layout.
        if (inBand)
            t.bands.last().source += raw + u'\n';
        else if (!line.isEmpty())
            t.warnings << QStringLiteral("řádek %1: text mimo pás se netiskne").arg(lineNo);
    }
    // Objects are collected only after every band's source is complete.
    collectObjects(t);
    return t;
}

} // namespace report
