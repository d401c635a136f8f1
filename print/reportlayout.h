#pragma once

#include "print/report.h"

#include <QFont>
#include <QMap>
#include <QString>
#include <QVector>

class QTextDocument;

namespace report
{

class Expressions;

double mmToPx(double mm);
double pxToMm(double px);

// Sets a document up the way every band is measured and drawn: on a device of
// Report::layoutDpi dots per inch whatever the screen, so a template measures the same in
// tests, previews, printouts and PDF files.
void setupDocument(QTextDocument& doc, const QFont& font, double width, const QString& html);

// A band's source with its <memo> and <line> elements turned into rich text; named objects
// print as the program left them (text, visibility).
QString substituteObjects(const QString& text, const QMap<QString, ReportObject>& objects);

// Lays the bands out into pages: title, then for every row of the data band's dataset the
// group header (when the group starts), the data band and the group footer (when it ends),
// then the summary; page header and footer on every page, a new page when the next band
// does not fit above the footer. A roll page is one page as tall as its content.
QVector<PreparedPage> layoutPages(const QVector<ReportBand>& bands,
                                  const QMap<QString, ReportObject>& objects, const ReportPage& page,
                                  const QFont& font, const QHash<QString, Dataset>& datasets,
                                  Expressions& expressions, QStringList& warnings);

} // namespace report
