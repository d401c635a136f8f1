#pragma once

#include "print/report.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace report
{

// Where an expression is evaluated: the data band's dataset, its current row, and the rows
// aggregates run over (all rows, or the current group's).
struct RowContext {
    const Dataset* dataset = nullptr;
    QString datasetName;
    QString bandName;
    int row = -1;
    int rangeBegin = 0;
    int rangeEnd = 0;
};

// Markers for the page numbers, replaced once the pages are known. Inserted values are
// escaped, so a "<" never comes from data and these cannot be forged by a text the operator
// typed.
inline QString pageMarker()
{
    return QStringLiteral("<vxpage/>");
}
inline QString totalMarker()
{
    return QStringLiteral("<vxtotal/>");
}

// A value as plain text: whole doubles without decimals, dates the Czech way.
QString plainText(const QVariant& v);
// The value as a number when its text reads as one.
bool toNumber(const QVariant& v, double* out);
// A value in a "|n:# ##0.00" or "|d:dd.MM.yyyy" format; plain text without one.
QString formatValue(const QVariant& v, const QString& format);

// The template's expression language over the report's names: 'literals' ('' for a quote),
// numbers, variables, dataset."column", <bracketed expressions>, a + b (sum of numbers,
// otherwise concatenation), Functions(…), SUM/MIN/MAX/AVG/COUNT over the current range,
// DATE, TIME and LINE#. Unknown names evaluate to nothing and are named in `warnings`.
class Expressions
{
  public:
    Expressions(const QHash<QString, QVariant>& variables, const QHash<QString, Dataset>& datasets,
                const QHash<QString, Report::Function>& functions, const QDateTime& now,
                QStringList& warnings);

    // `*ok` turns false when the expression cannot be read to its end.
    QVariant evaluate(const QString& expression, const RowContext& ctx, bool* ok);
    // "<left> <op> <right>" with ==, !=, <=, >=, <, >, or one expression that is true when it
    // is neither empty nor zero.
    bool condition(const QString& expression, const RowContext& ctx);
    // A band's lines with #if / #else / #endif applied and continued lines joined.
    QString applyDirectives(const QString& source, const RowContext& ctx);
    // A band's text with every [expression|format] replaced by its escaped value.
    QString substitute(const QString& text, const RowContext& ctx);

  private:
    const Dataset* dataset(const QString& name) const;

    const QHash<QString, QVariant>& m_variables;
    const QHash<QString, Dataset>& m_datasets;
    const QHash<QString, Report::Function>& m_functions;
    const QDateTime& m_now;
    QStringList& m_warnings;
};

} // namespace report
