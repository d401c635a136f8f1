#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVector>

#include <functional>

class Till;

// Loads a receipt picked in the list into the receipt panel and completes/previews it
// (double-click). Throws VornixError when its dates are not valid; the receipt is then in the
// panel but not previewed.
void loadFromList(Till& till, const QString& id);

// Loads a receipt chosen in the search like the double-click: the number label, the VAT rate
// box and the amount edit follow the loaded receipt.
void loadFromSearch(Till& till, const QString& id);

// Whether "Zobrazit obsah chyby" applies to the receipt with this number.
bool hasErrorText(QSqlDatabase& db, const QString& uctenkaCislo);

// One row of the search: the receipt id and its text "number,payer,amount Kč,time of sale".
struct SearchEntry {
    qint64 id = 0;
    QString text;
};

// Every receipt that was ever sent, in row order, read in one pass.
QVector<SearchEntry> loadSearchEntries(QSqlDatabase& db);

// A part of the search's rows in row order: the rows after `after` (a position the previous
// page handed back; 0 for the start), at most `limit` of them. A source may leave out rows
// that cannot match the searched text (`needle`, anywhere in the row with `parts`, else at its
// start); it never leaves out one that can, and the caller still checks every row it gets.
struct SearchPage {
    QVector<SearchEntry> entries;
    qint64 last = 0;  // the position to continue after
    bool end = false; // no rows after this page
};
using SearchPages = std::function<SearchPage(qint64 after, int limit, const QString& needle, bool parts)>;

// The search's rows read page by page (by id, each page its own short statement, so nothing
// stays open between pages); the rows and their texts are those of loadSearchEntries. For a
// plain ASCII needle the database already skips rows of plain ASCII text without it (LIKE
// compares ASCII letters regardless of case); rows with other letters are always handed on.
SearchPages searchPages(QSqlDatabase& db);
// The same over rows already in memory (positions are indexes + 1); it leaves out nothing.
SearchPages searchPages(QVector<SearchEntry> entries);

// The search statement (two lines).
QString searchSql();
