/*
 * Filters a list of text entries as the operator types and returns the id of the chosen one.
 * SearchModel pulls pages from its SearchPages source, starting from a remembered position, and
 * keeps only the entries that match the upper-cased needle. Each read stops at a match target, at
 * the source's end or when a time budget runs out, and a read failure is kept in m_error and ends
 * reading. SearchDialog refilters on every edit or toggle and selects the first row, then a
 * zero-interval timer calls fetchMore until three screens of matches are in or the rows run out.
 * Confirming takes the selected row, or, with the list hidden, an exact text match found by a
 * fresh read from the first row.
 */
#include "ui/searchdialog.h"

#include "base/prompt.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

namespace
{
// The list shows ten rows: a filtering is done when two screens of matches are there.
constexpr int visibleMatches = 20;
// Rows asked for in each of the first four pages of a scan; later pages double it, up to pageRows.
constexpr int firstPageRows = 250;
} // namespace

// Wraps the in-memory entries as a page source, so both kinds of source go through the same scan.
void SearchModel::setEntries(QVector<SearchEntry> entries)
{
    setSource(searchPages(std::move(entries)));
}

void SearchModel::setSource(SearchPages pages)
{
    m_pages = std::move(pages);
    // The error must be cleared before filtering, because filter marks the model as ended while an
    // error is present, and a new source would otherwise read nothing.
    m_error.clear();
    // Starts over with an empty needle, which matches every entry, and keeps the last parts
    // setting.
    filter(QString(), m_parts);
}

bool SearchModel::matches(const QString& text) const
{
    // An empty needle matches everything, so a cleared search box lists every entry the pages
    // return.
    if (m_needle.isEmpty())
        return true;
    // Both sides are upper-cased with the default locale, so matching ignores letter case.
    const QString hay = QLocale().toUpper(text);
    return m_parts ? hay.contains(m_needle) : hay.startsWith(m_needle);
}

QVector<SearchEntry> SearchModel::scan(qsizetype target, int budget)
{
    QVector<SearchEntry> found;
    // With no source, or after an earlier read failure, nothing more is read until setSource
    // clears the error.
    if (!m_pages || !m_error.isEmpty())
        return found;
    QElapsedTimer clock;
    clock.start();
    int rows = firstPageRows;
    int pagesRead = 0;
    // The target counts the matches already in the model too, so callers pass the total they want,
    // not the increment.
    while (!m_end && m_matches.size() + found.size() < target) {
        try {
            // Small pages first, so the first matches need as few rows as the list can show;
            // larger ones when the matches lie far apart.
            SearchPage page = m_pages(m_position, rows, m_needle, m_parts);
            // Worked sizes: pages one to four ask for 250 rows each, then 500, 1000 and 2000, and
            // 2000 from then on; each scan call starts again at 250.
            if (++pagesRead >= 4)
                rows = std::min(rows * 2, int(pageRows));
            // The next page starts where this one ended, and page.end marks the last page, so the
            // source is not asked again after it.
            m_position = page.last;
            m_end = page.end;
            // Entries are tested here even though the source was given the needle, so only real
            // matches are kept whatever rows the source returns.
            for (SearchEntry& e : page.entries)
                if (matches(e.text))
                    found.push_back(std::move(e));
        } catch (const std::exception& e) {
            // The list keeps what it found; the dialog reports the failure.
            m_error = QString::fromUtf8(e.what());
            // Marking the end stops this loop and makes canFetchMore false, so the view stops
            // asking.
            m_end = true;
        }
        // The time is checked after each page, so every call reads at least one page, and a slow
        // page can overrun the budget by its own duration.
        if (clock.elapsed() >= budget)
            break;
    }
    return found;
}

void SearchModel::filter(const QString& text, bool parts)
{
    // A reset replaces the whole match list at once and drops the views' current row, which is why
    // refill selects a row again afterwards.
    beginResetModel();
    m_needle = QLocale().toUpper(text);
    m_parts = parts;
    m_matches.clear();
    m_position = 0;
    // Without a source or after a failure, the model starts at its end, so there is nothing to
    // fetch.
    m_end = !m_pages || !m_error.isEmpty();
    // Aims for 20 matches, two screens of the ten-row list, within 40 ms.
    m_matches = scan(visibleMatches, budgetMs);
    endResetModel();
}

bool SearchModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_end;
}

void SearchModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || m_end)
        return;
    // Asks for 60 more than are present: with 20 rows it reads until there are 80 matches, the
    // rows end or 40 ms pass.
    QVector<SearchEntry> more = scan(m_matches.size() + firstMatches, budgetMs);
    // A budget spent on pages without any match inserts nothing; the view or the background timer
    // calls again.
    if (more.isEmpty())
        return;
    const int first = static_cast<int>(m_matches.size());
    // Rows are announced before the append so that attached views stay in step, and the
    // rowsInserted signal this sends lets the dialog select a first row.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(more.size()) - 1);
    m_matches.append(std::move(more));
    endInsertRows();
}

void SearchModel::fetchAll()
{
    while (canFetchMore(QModelIndex())) {
        // An unlimited target and budget make one scan read to the end or to a failure; either
        // sets m_end and ends the loop.
        QVector<SearchEntry> more =
            scan(std::numeric_limits<qsizetype>::max(), std::numeric_limits<int>::max());
        if (more.isEmpty())
            continue;
        const int first = static_cast<int>(m_matches.size());
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(more.size()) - 1);
        m_matches.append(std::move(more));
        endInsertRows();
    }
}

std::optional<SearchEntry> SearchModel::findExact(const QString& text)
{
    // Works apart from the current filter: it reads from the first row and leaves m_position,
    // m_matches and the shown rows unchanged.
    if (!m_pages)
        return std::nullopt;
    const QLocale locale;
    const QString needle = locale.toUpper(text);
    qint64 position = 0;
    for (;;) {
        SearchPage page;
        try {
            // Asks the source for rows that begin with the needle (parts off); the whole-text
            // comparison below is what decides.
            page = m_pages(position, pageRows, needle, false);
        } catch (const std::exception& e) {
            // The failure is kept for reportError, but unlike in scan it does not end the model's
            // reading.
            m_error = QString::fromUtf8(e.what());
            return std::nullopt;
        }
        for (const SearchEntry& e : page.entries)
            if (locale.toUpper(e.text) == needle)
                return e;
        if (page.end)
            return std::nullopt;
        position = page.last;
    }
}

int SearchModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_matches.size());
}

QVariant SearchModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_matches.size())
        return QVariant();
    return m_matches.at(index.row()).text;
}

SearchDialog::SearchDialog(Prompt& prompt, QWidget* parent) : QDialog(parent), m_prompt(prompt)
{
    setObjectName(QStringLiteral("SearchDialog"));
    setWindowTitle(QStringLiteral("Hledat"));
    setFixedWidth(500);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Co hledat"), this));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("EditHledat"));
    row->addWidget(m_edit, 1);
    layout->addLayout(row);

    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("ListHledat"));
    m_list->setModel(&m_model);
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sizes the list for ten rows, each the font height plus four pixels, plus the frame on both
    // sides.
    const int rowHeight = m_list->fontMetrics().height() + 4;
    m_list->setFixedHeight(rowHeight * 10 + 2 * m_list->frameWidth());
    layout->addWidget(m_list);

    auto* checks = new QHBoxLayout;
    m_show = new QCheckBox(QStringLiteral("zobrazit výběr"), this);
    m_show->setObjectName(QStringLiteral("CheckVyber"));
    m_show->setChecked(true);
    m_parts = new QCheckBox(QStringLiteral("hledat i části"), this);
    m_parts->setObjectName(QStringLiteral("CheckCasti"));
    m_parts->setChecked(true);
    checks->addWidget(m_show);
    checks->addWidget(m_parts);
    checks->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("převzít"), this);
    ok->setObjectName(QStringLiteral("ButtonPrevzit"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("storno"), this);
    cancel->setObjectName(QStringLiteral("ButtonStorno"));
    checks->addWidget(ok);
    checks->addWidget(cancel);
    layout->addLayout(checks);

    connect(m_edit, &QLineEdit::textChanged, this, &SearchDialog::refill);
    connect(m_parts, &QCheckBox::toggled, this, &SearchDialog::refill);
    // Hiding the list also hides the parts box, whose setting only affects the list; confirm then
    // looks up the typed text exactly.
    connect(m_show, &QCheckBox::toggled, this, [this](bool on) {
        m_list->setVisible(on);
        m_parts->setVisible(on);
        adjustSize();
    });
    connect(ok, &QPushButton::clicked, this, &SearchDialog::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QListView::doubleClicked, this, &SearchDialog::confirm);
    // Lets the arrow and page keys move the list's selection while the focus stays in the edit.
    m_edit->installEventFilter(this);
    // Matches read later (by the list itself or in the background) get the selection when the
    // list had none, so "převzít" always has a row to take.
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (!m_list->currentIndex().isValid() && m_model.rowCount() > 0)
            m_list->setCurrentIndex(m_model.index(0));
    });
    m_more = new QTimer(this);
    // With a zero interval, the timer fires once the event loop has handled pending events, so
    // reading alternates with typing and painting.
    m_more->setInterval(0);
    connect(m_more, &QTimer::timeout, this, &SearchDialog::fetchInBackground);
}

void SearchDialog::setEntries(QVector<SearchEntry> entries)
{
    setSource(searchPages(std::move(entries)));
}

void SearchDialog::setSource(SearchPages pages)
{
    m_model.setSource(std::move(pages));
    m_chosen = -1;
    m_errorShown = false;
    // Clearing emits textChanged only when the edit held text; the explicit refill below covers an
    // edit that was already empty.
    m_edit->clear();
    refill();
}

void SearchDialog::refill()
{
    m_model.filter(m_edit->text(), m_parts->isChecked());
    if (m_model.rowCount() > 0)
        m_list->setCurrentIndex(m_model.index(0));
    reportError();
    // Rare matches lie far apart: read on while the list is not yet full, a little at a time
    // so that typing goes on.
    m_more->start();
}

void SearchDialog::fetchInBackground()
{
    // Wanted is 180 matches, three times firstMatches; the timer stops there or at the source's
    // end and leaves the rest to scrolling.
    const int wanted = 3 * SearchModel::firstMatches;
    if (m_model.rowCount() >= wanted || !m_model.canFetchMore(QModelIndex())) {
        m_more->stop();
        return;
    }
    // One fetchMore per tick keeps each pause near the 40 ms budget.
    m_model.fetchMore(QModelIndex());
    reportError();
}

void SearchDialog::reportError()
{
    // One prompt per source: the failure stays in the model, so without the flag every refill or
    // timer tick would show it again.
    if (m_model.error().isEmpty() || m_errorShown)
        return;
    m_errorShown = true;
    m_prompt.show(m_model.error(), PromptIcon::Error, {QStringLiteral("OK")});
}

bool SearchDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // The same event object goes to the list and is then consumed, so the edit does not
            // handle it as well.
            QApplication::sendEvent(m_list, event);
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SearchDialog::confirm()
{
    // With the list shown, the highlighted row is taken; with no current row nothing happens and
    // the dialog stays open.
    if (m_show->isChecked()) {
        const QModelIndex current = m_list->currentIndex();
        if (!current.isValid())
            return;
        // chosenId stays -1 until a row or an exact match is taken.
        m_chosen = m_model.entry(current.row()).id;
        accept();
        return;
    }
    // With the list hidden, the typed text must equal an entry's whole text, ignoring case.
    const std::optional<SearchEntry> found = m_model.findExact(m_edit->text());
    if (!found) {
        // A read failure, if any, is reported before the not-found prompt.
        reportError();
        QApplication::beep();
        m_prompt.show(QStringLiteral("Record not found"), PromptIcon::Error, {QStringLiteral("OK")});
        return;
    }
    m_chosen = found->id;
    accept();
}
