/*
 * Pins the text registrationStatusText builds from a RegistrationResult. Version 4 labels the code
 * POK and version 3 labels it FIK. A test answer replaces přijata with testAnswerLine and puts the
 * code in parentheses, and warnings follow after an en dash. With an error the text says
 * NEODESLÁNA and gives the reason.
 */
#include "app/statusline.h"
#include "till/testanswer.h"

#include <QtTest>

// The EET part of the status line after a registration attempt, as the operator reads it.
class TestStatusLine : public QObject
{
    Q_OBJECT
  private slots:
    void registrationText_data();
    void registrationText();
};

void TestStatusLine::registrationText_data()
{
    QTest::addColumn<QString>("fik");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("testAnswer");
    QTest::addColumn<QString>("warnings");
    QTest::addColumn<QString>("expected");
    // One code text serves every row, so only the version picks the word.
    const QString pok = "b3a09b52-7c87-4014-a496-4c7a53cf9125-ff";
    QTest::newRow("production POK") << pok << 4 << "" << false << ""
                                    << "EET: účtenka 260011 přijata, POK " + pok;
    QTest::newRow("test POK") << pok << 4 << "" << true << ""
                              << "EET: účtenka 260011: " + testAnswerLine() + " (POK " + pok + ")";
    QTest::newRow("production FIK") << pok << 3 << "" << false << ""
                                    << "EET: účtenka 260011 přijata, FIK " + pok;
    QTest::newRow("test FIK") << pok << 3 << "" << true << ""
                              << "EET: účtenka 260011: " + testAnswerLine() + " (FIK " + pok + ")";
    // The service's warnings come with the code, after it.
    const QString warning1 = "Varování 1: EIC poplatnika v datove zprave se neshoduje s EIC v certifikatu";
    QTest::newRow("production POK with a warning")
        << pok << 4 << "" << false << warning1
        << "EET: účtenka 260011 přijata, POK " + pok + " – " + warning1;
    QTest::newRow("test POK with a warning")
        << pok << 4 << "" << true << warning1
        << "EET: účtenka 260011: " + testAnswerLine() + " (POK " + pok + ") – " + warning1;
    // Nothing was confirmed: the reason, never the test line.
    QTest::newRow("refused") << "" << 4 << "Služba EET není dostupná." << true << ""
                             << "EET: účtenka 260011 NEODESLÁNA – Služba EET není dostupná.";
}

void TestStatusLine::registrationText()
{
    QFETCH(QString, fik);
    QFETCH(int, version);
    QFETCH(QString, error);
    QFETCH(bool, testAnswer);
    QFETCH(QString, warnings);
    QFETCH(QString, expected);
    RegistrationResult r;
    // id is set, but every expected text shows only the number.
    r.id = "7";
    r.number = "260011";
    r.fik = fik;
    r.version = version;
    r.error = error;
    r.warnings = warnings;
    r.test = testAnswer;
    // In the refused row the test flag is set, yet the expected text has no test line, because fik
    // is empty and error is set.
    QCOMPARE(registrationStatusText(r), expected);
}

QTEST_GUILESS_MAIN(TestStatusLine)
#include "tst_statusline.moc"
