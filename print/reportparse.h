#pragma once

#include "print/report.h"

#include <QFont>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

class QRegularExpression;

namespace report
{

// What a template's source declares: its bands, its named objects, and the paper and font
// when the template sets them (a template without #page or #font keeps the ones it is given).
struct Template {
    QVector<ReportBand> bands;
    QMap<QString, ReportObject> objects;
    ReportPage page;
    QFont font;
    QStringList warnings; // problems in the source, by line number, for the designer
};

// Reads a template's source. `page` and `font` are what holds when the template does not set
// them. Never fails: what cannot be read is left out and named in the warnings.
Template parseTemplate(const QString& source, const ReportPage& page, const QFont& font);

// A <memo attributes>text</memo> element: attributes in group 1, text in group 2.
const QRegularExpression& memoElement();
// A <line attributes/> element (or <line …></line>): attributes in group 1.
const QRegularExpression& lineElement();

// The value of attribute `name` (any case) in an element's attribute text; empty when absent.
QString attributeValue(const QString& attributes, const QString& name);
// The attribute text without the attributes `names`.
QString removeAttributes(QString attributes, const QStringList& names);
// Whether an element's attribute text leaves it visible (visible="false" hides it).
bool visibleAttribute(const QString& attributes);

} // namespace report
