/*
 * Checks the tooltip of every column of the receipt list for one stored receipt, across
 * combinations of a confirmation code, the test-answer mark and a payer name. Each row inserts its
 * receipt through the fixture's prepare hook, so the columns added by the upgrade exist. It then
 * opens the model with the till's own list query and compares each cell's tooltip with its display
 * text.
 */
#include "tests/support/tillfixture.h"
#include "till/receiptlist.h"
#include "till/testanswer.h"

#include <QtTest>

// The receipt list as the operator hovers over it.
class TestReceiptList : public QObject
{
    Q_OBJECT
  private slots:
    void testAnswerTooltip_data();
    void testAnswerTooltip();
};

void TestReceiptList::testAnswerTooltip_data()
{
    QTest::addColumn<QVariant>("fik");
    QTest::addColumn<QVariant>("testOdpoved");
    QTest::addColumn<QString>("payer");
    QTest::addColumn<bool>("testLine");
    const QVariant pok = QStringLiteral("b3a09b52-7c87-4014-a496-4c7a53cf9125-ff");
    const QVariant none;
    // Only rows that have both a fik and a test_odpoved of "A" expect the extra line. A mark of
    // "N", a null mark or a null fik all expect the bare text.
    QTest::newRow("test answer") << pok << QVariant("A") << "Jan Novák" << true;
    QTest::newRow("test answer, no payer") << pok << QVariant("A") << "" << true;
    QTest::newRow("production") << pok << QVariant("N") << "Jan Novák" << false;
    QTest::newRow("confirmed before the mark was kept") << pok << none << "Jan Novák" << false;
    QTest::newRow("not confirmed") << none << QVariant("A") << "Jan Novák" << false;
}

// Every cell of a receipt confirmed by a test answer says on hover that the sale was not
// recorded; the cell's own text stays in front. Other receipts show just their text.
void TestReceiptList::testAnswerTooltip()
{
    QFETCH(QVariant, fik);
    QFETCH(QVariant, testOdpoved);
    QFETCH(QString, payer);
    QFETCH(bool, testLine);
    TillFixture f([&](Peek& p) {
        // dat_prijeti is filled only when fik is, so an unconfirmed receipt has neither.
        p.exec(
            "insert into eet (idkasa, celk_trzba, uctenka_cislo, jmeno, dat_trzby, dat_odesl, dat_prijeti, "
            "fik, test_odpoved) values ('K1', 1500, '260011', ?, '2026-12-10 18:30:00', "
            "'2026-12-10 18:30:01', ?, ?, ?)",
            {payer, fik.isNull() ? QVariant() : QVariant("2026-12-10 18:30:02"), fik, testOdpoved});
    });
    ReceiptListModel list(f.db);
    // Using the till's own list query means the test covers exactly the columns and order the
    // program shows.
    list.open(f.till->listSql());
    QCOMPARE(list.rowCount(), 1);
    const QStringList& fields = ReceiptListModel::fields();
    for (int c = 0; c < list.columnCount(); ++c) {
        const QModelIndex at = list.index(0, c);
        const QString shown = list.data(at, Qt::DisplayRole).toString();
        const QString tip = list.data(at, Qt::ToolTipRole).toString();
        const QString where = QString("%1: \"%2\"").arg(fields.at(c), tip);
        if (testLine) {
            QVERIFY2(tip.endsWith(testAnswerLine()), qPrintable(where));
            // An empty cell gets the line alone with no leading newline, as in the payer column of
            // the row without a payer.
            QVERIFY2(tip == (shown.isEmpty() ? testAnswerLine() : shown + "\n" + testAnswerLine()),
                     qPrintable(where));
        } else {
            QVERIFY2(tip == shown, qPrintable(where));
        }
    }
    // The fik column must still display the code itself in its display role, whatever its tooltip
    // says.
    if (!fik.isNull())
        QCOMPARE(list.data(list.index(0, int(fields.indexOf("fik"))), Qt::DisplayRole), fik);
}

QTEST_GUILESS_MAIN(TestReceiptList)
#include "tst_receiptlist.moc"
