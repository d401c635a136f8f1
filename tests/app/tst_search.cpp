/*
 * Exercises the search dialog and its model: matching rules on a small fixed list, keyboard and
 * button handling in the dialog, and paged reading from a large in-memory source. The small tests
 * load every row with setEntries. The paging tests give the dialog or model a page function
 * through setSource and count how many rows it hands out. Each dialog test passes a
 * ScriptedPrompt, so messages are recorded instead of shown. Widgets are found by their object
 * names, so those names are part of what is checked.
 */
#include "tests/support/testsupport.h"
#include "ui/searchdialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

namespace
{

// Thirty rows numbered 260001 to 260030 (the counter padded to four digits after 26) with payers
// Host 0 to Host 29, plus one row with id 500 and number 260099 whose payer has Czech letters; the
// counts in matching_data follow from these texts.
QVector<SearchEntry> sample()
{
    QVector<SearchEntry> e;
    for (int i = 0; i < 30; ++i)
        e.push_back({100 + i, QStringLiteral("26%1,Host %2,%3 Kč,2026-12-01 10:00:00")
                                  .arg(i + 1, 4, 10, QLatin1Char('0'))
                                  .arg(i)
                                  .arg(100 + i)});
    e.push_back({500, QStringLiteral("260099,Šťastný,121 Kč,2026-12-02 10:00:00")});
    return e;
}

// Many rows in memory, counting the rows handed out.
struct CountingRows {
    // Row i has id i + 1 and number 260000 + i; payers repeat every 5000 rows and amounts every
    // 4000, so a needle such as host 1 matches rows spread over the whole list.
    QVector<SearchEntry> rows;
    // Shared, so every copy of the page function made by pages() adds to the one counter that the
    // test reads through rows.served.
    std::shared_ptr<qint64> served = std::make_shared<qint64>(0);
    explicit CountingRows(int n, const QString& lastPayer = QString())
    {
        rows.reserve(n);
        for (int i = 0; i < n; ++i)
            rows.push_back({i + 1, QStringLiteral("%1,Host %2,%3 Kč,2026-12-01 10:00:00")
                                       .arg(260000 + i)
                                       .arg(i % 5000)
                                       .arg(100 + i % 4000)});
        // Only the last row's text changes and its id stays n, so a lone match placed here is the
        // last row the source can return.
        if (!lastPayer.isEmpty())
            rows.last().text = QStringLiteral("269999,%1,121 Kč,2026-12-02 10:00:00").arg(lastPayer);
    }
    SearchPages pages() const
    {
        SearchPages inner = searchPages(rows);
        auto count = served;
        // The wrapper passes all paging arguments through unchanged and only adds the size of each
        // returned page to the shared counter.
        return [inner, count](qint64 after, int limit, const QString& needle, bool parts) {
            SearchPage p = inner(after, limit, needle, parts);
            *count += p.entries.size();
            return p;
        };
    }
};

} // namespace

class TestSearch : public QObject
{
    Q_OBJECT
  private slots:
    void matching_data();
    void matching();
    void keysMoveSelection();
    void confirmTakesSelectedEntry();
    void exactModeReportsMissingRecord();
    void stornoCancels();
    void readsOnlyWhatTheListNeeds();
    void rareMatchArrivesWhileTyping();
    void sameMatchesAsAFullRead_data();
    void sameMatchesAsAFullRead();
};

void TestSearch::matching_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("parts");
    QTest::addColumn<int>("count");
    // Worked counts: host 1 as a part matches Host 1 and Host 10 to Host 19, giving 11; 26001 as a
    // prefix matches 260010 to 260019, giving 10; host without parts finds nothing because every
    // text starts with its number.
    QTest::newRow("empty shows all") << "" << true << 31;
    QTest::newRow("kč in lower case finds all") << "kč" << true << 31;
    // A lower-case needle against a mixed-case payer: case folding must cover Czech letters, not
    // only ASCII.
    QTest::newRow("czech letters ignore case") << "šťastný" << true << 1;
    QTest::newRow("part of the payer") << "host 1" << true << 11;
    QTest::newRow("prefix only without parts") << "host" << false << 0;
    QTest::newRow("number prefix without parts") << "26001" << false << 10;
}

void TestSearch::matching()
{
    QFETCH(QString, text);
    QFETCH(bool, parts);
    QFETCH(int, count);
    SearchModel m;
    m.setEntries(sample());
    // The count is checked right after filter, so the small list is expected to be filtered at
    // once.
    m.filter(text, parts);
    QCOMPARE(m.rowCount(), count);
}

void TestSearch::keysMoveSelection()
{
    ScriptedPrompt prompt;
    SearchDialog d(prompt);
    d.setEntries(sample());
    d.show();
    auto* edit = d.findChild<QLineEdit*>("EditHledat");
    auto* list = d.findChild<QListView*>("ListHledat");
    QCOMPARE(list->currentIndex().row(), 0);
    // The keys go to the edit, yet the list's current row is what moves.
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 2);
    QTest::keyClick(edit, Qt::Key_Up);
    QCOMPARE(list->currentIndex().row(), 1);
    QTest::keyClick(edit, Qt::Key_PageDown);
    // PageDown moves at least a page from row 1; the step depends on the view's height, so only a
    // lower bound is checked.
    QVERIFY(list->currentIndex().row() >= 9);
    // Focus stays in the edit; the second case covers a platform where the dialog never becomes
    // the active window.
    QVERIFY(edit->hasFocus() || !d.isActiveWindow());
}

void TestSearch::confirmTakesSelectedEntry()
{
    ScriptedPrompt prompt;
    SearchDialog d(prompt);
    d.setEntries(sample());
    auto* edit = d.findChild<QLineEdit*>("EditHledat");
    // An upper-case part of the payer leaves the row with id 500 as the only match and current.
    edit->setText("ŠŤAST");
    // exec blocks in its own event loop, so the click is queued to run once that loop has started.
    QTimer::singleShot(0, &d, [&] { d.findChild<QPushButton*>("ButtonPrevzit")->click(); });
    QCOMPARE(d.exec(), int(QDialog::Accepted));
    QCOMPARE(d.chosenId(), qint64(500));
}

void TestSearch::exactModeReportsMissingRecord()
{
    ScriptedPrompt prompt;
    SearchDialog d(prompt);
    d.setEntries(sample());
    // Unchecking switches to exact mode, which hides the list and the parts option.
    d.findChild<QCheckBox*>("CheckVyber")->setChecked(false);
    QVERIFY(d.findChild<QListView*>("ListHledat")->isHidden());
    QVERIFY(d.findChild<QCheckBox*>("CheckCasti")->isHidden());
    // The number alone is not a whole row text, so the prompt reports the missing record and the
    // dialog stays open with result 0.
    d.findChild<QLineEdit*>("EditHledat")->setText("260099");
    d.findChild<QPushButton*>("ButtonPrevzit")->click();
    QCOMPARE(prompt.texts(), QStringList{"Record not found"});
    QCOMPARE(d.result(), 0);
    // The full row text in a different letter case is accepted, so exact mode compares whole texts
    // without regard to case.
    d.findChild<QLineEdit*>("EditHledat")->setText("260099,šťastný,121 kč,2026-12-02 10:00:00");
    d.findChild<QPushButton*>("ButtonPrevzit")->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.chosenId(), qint64(500));
}

void TestSearch::stornoCancels()
{
    ScriptedPrompt prompt;
    SearchDialog d(prompt);
    d.setEntries(sample());
    // Queued for the same reason as in confirmTakesSelectedEntry.
    QTimer::singleShot(0, &d, [&] { d.findChild<QPushButton*>("ButtonStorno")->click(); });
    QCOMPARE(d.exec(), int(QDialog::Rejected));
    QCOMPARE(d.windowTitle(), QString("Hledat"));
}

// A large list is read as the list view needs it: the first matches after one page, more as the
// person scrolls down.
void TestSearch::readsOnlyWhatTheListNeeds()
{
    // 200000 rows; host 1 matches payers 1, 10 to 19, 100 to 199 and 1000 to 1999 in every block
    // of 5000 rows, so matches come early and densely.
    CountingRows rows(200000);
    ScriptedPrompt prompt;
    SearchDialog d(prompt);
    d.setSource(rows.pages());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    auto* edit = d.findChild<QLineEdit*>("EditHledat");
    auto* list = d.findChild<QListView*>("ListHledat");
    // Typed key by key, so each keystroke refilters; after the last key the model must already
    // hold firstMatches rows with the first match current.
    QTest::keyClicks(edit, "host 1");
    QVERIFY(d.model().rowCount() >= SearchModel::firstMatches);
    QCOMPARE(list->currentIndex().row(), 0);
    QVERIFY(d.model().entry(0).text.contains("Host 1,"));
    // Waits until the model has three times its first batch or nothing left to read; fewer than
    // 50000 rows served shows that reading stopped well short of all 200000.
    QTRY_VERIFY(!d.model().canFetchMore({}) || d.model().rowCount() >= 3 * SearchModel::firstMatches);
    QVERIFY2(*rows.served < 50000, qPrintable(QString::number(*rows.served)));
    // Scrolling to the end makes the view ask for more rows.
    const int before = d.model().rowCount();
    QScrollBar* bar = list->verticalScrollBar();
    // The bar only gets a range once rows overflow the view, which needs the shown, laid-out
    // widget.
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum()); // the scroll bar dragged to its end
    QTRY_VERIFY(d.model().rowCount() > before);
    // Rows added by scrolling must still obey the filter.
    for (int row = 0; row < d.model().rowCount(); ++row)
        QVERIFY(d.model().entry(row).text.toUpper().contains("HOST 1"));
}

// A match at the very end of many rows shows up without another key press.
void TestSearch::rareMatchArrivesWhileTyping()
{
    // 150000 rows of which only the last matches žluťou; its id is 150000, which the final check
    // expects.
    CountingRows rows(150000, "Žluťoučký");
    ScriptedPrompt prompt;
    SearchDialog d(prompt);
    d.setSource(rows.pages());
    d.show();
    auto* edit = d.findChild<QLineEdit*>("EditHledat");
    auto* list = d.findChild<QListView*>("ListHledat");
    edit->setText("žluťou");
    // No further key is sent, so the model has to keep reading pages on its own until it reaches
    // the last row; the 60 second limit allows for the whole list being read.
    QTRY_COMPARE_WITH_TIMEOUT(d.model().rowCount(), 1, 60000);
    QTRY_COMPARE(list->currentIndex().row(), 0);
    // Queued because exec blocks, as in confirmTakesSelectedEntry.
    QTimer::singleShot(0, &d, [&] { d.findChild<QPushButton*>("ButtonPrevzit")->click(); });
    QCOMPARE(d.exec(), int(QDialog::Accepted));
    QCOMPARE(d.chosenId(), qint64(150000));
}

void TestSearch::sameMatchesAsAFullRead_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("parts");
    QTest::newRow("everything") << "" << true;
    QTest::newRow("payer part") << "host 12" << true;
    QTest::newRow("number prefix") << "2601" << false;
    QTest::newRow("nothing") << "xyz" << true;
}

// Read page by page, the model ends with exactly the rows a filter over everything keeps.
void TestSearch::sameMatchesAsAFullRead()
{
    QFETCH(QString, text);
    QFETCH(bool, parts);
    // 9000 rows, so payers 0 to 3999 appear twice (at i and i + 5000): host 12 should give 222
    // rows (payers 12, 120 to 129 and 1200 to 1299), and 2601 as a prefix gives 260100 to 260199,
    // 100 rows.
    CountingRows rows(9000);
    SearchModel m;
    m.setSource(rows.pages());
    m.filter(text, parts);
    // fetchAll reads every page, so the comparison covers the model's final state.
    m.fetchAll();
    QList<qint64> expected;
    // The expected list applies the same locale upper-casing to needle and text and keeps source
    // order, so reordering, duplicates or skipped pages all show up as differences.
    const QString needle = QLocale().toUpper(text);
    for (const SearchEntry& e : rows.rows) {
        const QString hay = QLocale().toUpper(e.text);
        if (parts ? hay.contains(needle) : hay.startsWith(needle))
            expected << e.id;
    }
    QList<qint64> got;
    for (int i = 0; i < m.rowCount(); ++i)
        got << m.entry(i).id;
    QCOMPARE(got, expected);
    // After the last page nothing is left to fetch, also for xyz, which matches no row.
    QVERIFY(!m.canFetchMore({}));
}

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
