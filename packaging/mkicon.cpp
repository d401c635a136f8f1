// Renders the project's icon from its SVG source into a PNG of a given size. The icon uses a
// small part of SVG (rect with rx, polygon, polyline, line, circle; fill, stroke, stroke-width
// as attributes), so this reader needs no SVG library.
// usage: vornix_mkicon ICON.svg SIZE OUT.png
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QXmlStreamReader>

#include <cstdio>

namespace
{

// Reads a numeric attribute; a missing or non-numeric value gives 0, so a rect without rx gets
// square corners and a shape without x or y starts at the origin.
double number(const QXmlStreamAttributes& a, const char* name)
{
    return a.value(QLatin1String(name)).toDouble();
}

// Parses "1,2 3,4" into two points; pairs are split only on spaces, and an item that is not
// exactly one x,y pair, such as "1,2,3", is dropped.
QPolygonF points(const QXmlStreamAttributes& a)
{
    QPolygonF poly;
    const QStringList pairs =
        a.value(QLatin1String("points")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& p : pairs) {
        const QStringList xy = p.split(QLatin1Char(','));
        if (xy.size() == 2)
            poly << QPointF(xy[0].toDouble(), xy[1].toDouble());
    }
    return poly;
}

// Takes fill and stroke from this element's own attributes only, so nothing is inherited from an
// enclosing element; an absent value or "none" turns that part off. A missing stroke-width means 1
// viewBox unit, because the scale set from the svg element applies to the pen as well.
void style(QPainter& p, const QXmlStreamAttributes& a)
{
    const QString fill = a.value(QLatin1String("fill")).toString();
    p.setBrush(fill.isEmpty() || fill == QLatin1String("none") ? QBrush(Qt::NoBrush) : QBrush(QColor(fill)));
    const QString stroke = a.value(QLatin1String("stroke")).toString();
    if (stroke.isEmpty() || stroke == QLatin1String("none")) {
        p.setPen(Qt::NoPen);
    } else {
        QPen pen{QColor(stroke)};
        pen.setWidthF(a.hasAttribute(QLatin1String("stroke-width")) ? number(a, "stroke-width") : 1.0);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ICON.svg SIZE OUT.png\n", argv[0]);
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    const int size = QByteArray(argv[2]).toInt();
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Only start tags are acted on, so nesting has no effect and shapes are painted in document
    // order, later ones over earlier ones.
    QXmlStreamReader xml(&in);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        const auto name = xml.name();
        if (name == QLatin1String("svg")) {
            // Only the viewBox's width and height set the scale: with "0 0 64 64" and SIZE 256,
            // each unit becomes 4 pixels. Values must be separated by single spaces and there must
            // be exactly four of them, or no scaling is applied.
            const QStringList box = a.value(QLatin1String("viewBox")).toString().split(QLatin1Char(' '));
            if (box.size() == 4)
                p.scale(size / box[2].toDouble(), size / box[3].toDouble());
            continue;
        }
        style(p, a);
        if (name == QLatin1String("rect")) {
            const double rx = number(a, "rx");
            p.drawRoundedRect(QRectF(number(a, "x"), number(a, "y"), number(a, "width"), number(a, "height")),
                              rx, rx);
        } else if (name == QLatin1String("polygon")) {
            p.drawPolygon(points(a));
        } else if (name == QLatin1String("polyline")) {
            p.drawPolyline(points(a));
        } else if (name == QLatin1String("line")) {
            p.drawLine(QPointF(number(a, "x1"), number(a, "y1")), QPointF(number(a, "x2"), number(a, "y2")));
        } else if (name == QLatin1String("circle")) {
            const double r = number(a, "r");
            p.drawEllipse(QPointF(number(a, "cx"), number(a, "cy")), r, r);
        } else {
            // Any other element, grouping ones included, ends the run with status 1 before
            // anything is saved.
            std::fprintf(stderr, "%s: unsupported element <%s>\n", argv[0], qPrintable(name.toString()));
            return 1;
        }
    }
    // The painter is ended before saving so the drawing is complete; a parse error met during the
    // loop is only reported here.
    p.end();
    if (xml.hasError()) {
        std::fprintf(stderr, "%s: %s\n", argv[0], qPrintable(xml.errorString()));
        return 1;
    }
    if (!image.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[3]);
        return 1;
    }
    return 0;
}
