/*
 * Qt Test suite for the rules that govern editing and saving the single eet_nast settings row, and
 * for the pure helpers that judge service addresses, identifiers and certificates. Database tests
 * build a Fixture, drive SettingsEdit through load, set, check, store and discard, and then read
 * the file back through a separate Peek, often comparing the whole row to prove untouched columns
 * kept their exact values. The other tests call free functions in settings and eetif with fixed
 * inputs and fixed times. Data-driven tests pair a _data slot, which declares columns and rows,
 * with a slot that reads them through QFETCH. Tests needing real certificate files skip unless the
 * client component is built in and VORNIX_SHARED_EET points at an existing playground folder.
 */
#include "base/error.h"
#include "db/database.h"
#include "db/settingsrow.h"
#include "settings/appsettings.h"
#include "settings/certificatecheck.h"
#include "settings/eetsettings.h"
#include "settings/settingsedit.h"
#include "tests/support/testsupport.h"
#include "till/till.h"

#ifdef VORNIX_HAS_EETCLIENT
#include "eetclient/transport.h"
#endif

#include <QDir>
#include <QtTest>

namespace
{

// A program folder with an upgraded database (rates 21/15/10, usual 21) open on its own
// connection.
struct Fixture {
    // Temporary program folder; its dbFile() path is shared by the fixture connection and by every
    // Peek, so both see the same file.
    TempProgramFolder dir;
    // Named connection handed to SettingsEdit and Till; the name must match the one removed in the
    // destructor.
    QSqlDatabase db;
    Fixture()
    {
        // The baseline file must exist before open, and prepare runs on the opened handle before
        // any test uses it.
        makeBaselineDatabase(dir.dbFile());
        db = db::open(dir.dbFile(), QStringLiteral("tst_settings"));
        db::prepare(db);
    }
    ~Fixture()
    {
        // The handle is closed and then reset before removeDatabase, so no QSqlDatabase still
        // refers to the named connection when Qt removes it.
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("tst_settings"));
    }
    // Every column of the settings row, stored bytes for texts, to prove nothing changed.
    QList<QVariantList> row()
    {
        // A fresh Peek reads the file itself, not state cached by SettingsEdit. Result indices
        // follow the select order, e.g. 1 is uzivatel, 2 is ucel, 3 is dic and 19 is dph3, which
        // later tests rely on.
        Peek p(dir.dbFile());
        return p.rows(
            "select id, cast(uzivatel as blob), cast(ucel as blob), dic, idprovoz, idkasa, url, timeout, "
            "certheslo, certsoubor, overeni, zahlavi, zapati, uctenkova, pocet_tisku, jedn_rezim, "
            "platce_dph, dph1, dph2, dph3, dphz, od_do, rozpis from eet_nast");
    }
    QVariant stored(const QString& column)
    {
        // The column name is pasted into the query, so callers pass only fixed column names; with
        // the single row the scalar is that row's value.
        Peek p(dir.dbFile());
        return p.scalar("select " + column + " from eet_nast");
    }
};

QString sharedEet()
{
    // Empty when the variable is unset, which the certificate tests treat as a reason to skip.
    return qEnvironmentVariable("VORNIX_SHARED_EET");
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows for the slot of the same
// name without the suffix.
class TestSettingsRules : public QObject
{
    Q_OBJECT
  private slots:
    void loadShowsStoredTexts();
    void storeWritesOnlyEditedColumns();
    void editBackToStoredIsNotPending();
    void valuesAreBoundNotPasted();
    void refusedValueStoresNothing_data();
    void refusedValueStoresNothing();
    void integerColumnsTakeWholeNumbers_data();
    void integerColumnsTakeWholeNumbers();
    void longCertificatePathIsKept();
    void missingRowIsRefused();
    void rateOrder_data();
    void rateOrder();
    void copiesWrittenOnSave();
    void afterDialogVatBox_data();
    void afterDialogVatBox();
    void endpointsAndQuestion();
    void interfaceFromAddress_data();
    void interfaceFromAddress();
    void identityFormats();
    void certificateTexts_data();
    void certificateTexts();
    void playgroundCertificates_data();
    void environmentFitsTheAddress_data();
    void environmentFitsTheAddress();
    void playgroundCertificates();
    void wrongPasswordDoesNotOpen();
};

void TestSettingsRules::loadShowsStoredTexts()
{
    // Right after load, texts mirror the baseline row: integers come back as decimal text, an
    // empty column as an empty string, and nothing is pending.
    Fixture f;
    SettingsEdit e(f.db);
    e.load();
    QVERIFY(e.exists());
    QCOMPARE(e.text("uzivatel"), QString("Penzion U Lípy"));
    QCOMPARE(e.text("timeout"), QString("2000"));
    QCOMPARE(e.text("dph2"), QString("15"));
    QCOMPARE(e.text("zahlavi"), QString(""));
    QVERIFY(!e.hasPendingEdits());
}

void TestSettingsRules::storeWritesOnlyEditedColumns()
{
    Fixture f;
    {
        // The Peek sits in its own block so its connection is gone before the fixture reads the
        // row.
        Peek p(f.dir.dbFile());
        // Malformed UTF-8 in uzivatel must survive an edit of another field byte for byte.
        p.exec("update eet_nast set uzivatel = cast(? as blob)", {QByteArray("U L\xedpy")});
    }
    // Captured after the raw byte update, so the comparison below proves store leaves those bytes
    // alone.
    const auto before = f.row();
    SettingsEdit e(f.db);
    e.load();
    e.set("dic", "CZ00000019");
    e.set("ucel", "Příliš žluťoučký kůň");
    // Surrounding blanks must be trimmed and the value stored as an integer, checked below as
    // LongLong 12 in index 19.
    e.set("dph3", " 12 ");
    e.store();
    QVERIFY(!e.hasPendingEdits());
    auto after = f.row();
    QCOMPARE(after.size(), 1);
    QCOMPARE(after[0][1].toByteArray(), QByteArray("U L\xedpy"));
    QCOMPARE(after[0][2].toByteArray(), QString("Příliš žluťoučký kůň").toUtf8());
    QCOMPARE(after[0][3].toString(), QString("CZ00000019"));
    QCOMPARE(after[0][19].typeId(), QMetaType::LongLong);
    QCOMPARE(after[0][19].toLongLong(), 12);
    // Everything else as before.
    for (int i : {0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22})
        QCOMPARE(after[0][i], before[0][i]);
}

void TestSettingsRules::editBackToStoredIsNotPending()
{
    Fixture f;
    // Pending tracks the difference from the stored value, not the history of set calls: going
    // back to K1 clears it, and discard restores the stored text.
    SettingsEdit e(f.db);
    e.load();
    e.set("idkasa", "K2");
    QVERIFY(e.isPending("idkasa"));
    e.set("idkasa", "K1");
    QVERIFY(!e.hasPendingEdits());
    e.set("idkasa", "K3");
    e.discard();
    QCOMPARE(e.text("idkasa"), QString("K1"));
}

void TestSettingsRules::valuesAreBoundNotPasted()
{
    Fixture f;
    SettingsEdit e(f.db);
    e.load();
    // Quotes and SQL text must reach the column verbatim, which only holds if values are bound as
    // parameters.
    const QString hostile = "x\"; drop table eet; --'";
    e.set("ucel", hostile);
    e.set("certheslo", "a'b\"c");
    e.store();
    QCOMPARE(f.stored("ucel").toString(), hostile);
    QCOMPARE(f.stored("certheslo").toString(), QString("a'b\"c"));
    Peek p(f.dir.dbFile());
    // A count of 1 shows the table named eet still exists after the store.
    QCOMPARE(p.scalar("select count(*) from sqlite_master where name = 'eet'").toInt(), 1);
}

void TestSettingsRules::refusedValueStoresNothing_data()
{
    // Each row gives a column, a value check() must refuse, and a label the refusal text must
    // contain. The "rate too big" value has 20 digits, beyond the 64-bit signed range.
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("label");
    QTest::newRow("timeout letters") << "timeout"
                                     << "30s"
                                     << "Timeout";
    QTest::newRow("timeout decimal") << "timeout"
                                     << "2.5"
                                     << "Timeout";
    QTest::newRow("usual rate letters") << "dphz"
                                        << "abc"
                                        << "Obvyklá";
    QTest::newRow("rate too big") << "dph1"
                                  << "99999999999999999999"
                                  << "Sazby DPH";
    QTest::newRow("dic 13 chars") << "dic"
                                  << "CZ12345678901"
                                  << "DIČ";
    QTest::newRow("idkasa 11 chars") << "idkasa"
                                     << "K1234567890"
                                     << "ID kasy";
    QTest::newRow("password 51 chars") << "certheslo" << QString(51, 'p') << "Cert.heslo";
    QTest::newRow("purpose 81 chars") << "ucel" << QString(81, QChar(0x10D)) << "Obvyklý účel platby";
}

void TestSettingsRules::refusedValueStoresNothing()
{
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(QString, label);
    Fixture f;
    const auto before = f.row();
    SettingsEdit e(f.db);
    e.load();
    // A valid edit made together with the bad one: store must write neither, so saving is all or
    // nothing.
    e.set("idprovoz", "99"); // a good edit that must not be stored alone
    e.set(column, value);
    const QString refusal = e.check();
    // check() returns the refusal as text, and store() throws VornixError for the same edits; the
    // row on disk must equal the one read before.
    QVERIFY2(refusal.contains(label), qPrintable(refusal));
    QVERIFY_THROWS_EXCEPTION(VornixError, e.store());
    QCOMPARE(f.row(), before);
    // The edits stay pending for the operator to correct.
    QCOMPARE(e.text(column), value);
    QCOMPARE(e.text("idprovoz"), QString("99"));
}

void TestSettingsRules::integerColumnsTakeWholeNumbers_data()
{
    // Each row pairs timeout text with the value expected in the column: blanks trimmed, a leading
    // plus accepted, negatives allowed, and empty text stored as NULL.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("plain") << "3000" << QVariant(qint64(3000));
    QTest::newRow("blanks") << " 45 " << QVariant(qint64(45));
    QTest::newRow("sign") << "+7" << QVariant(qint64(7));
    QTest::newRow("negative") << "-1" << QVariant(qint64(-1));
    QTest::newRow("empty is NULL") << "" << QVariant();
}

void TestSettingsRules::integerColumnsTakeWholeNumbers()
{
    QFETCH(QString, text);
    QFETCH(QVariant, stored);
    Fixture f;
    SettingsEdit e(f.db);
    e.load();
    e.set("timeout", text);
    // An empty string from check() means the edits are accepted.
    QCOMPARE(e.check(), QString());
    e.store();
    const QVariant v = f.stored("timeout");
    // Nullness is compared first because a NULL result has no LongLong type to check.
    QCOMPARE(v.isNull(), stored.isNull());
    if (!stored.isNull()) {
        QCOMPARE(v.typeId(), QMetaType::LongLong);
        QCOMPARE(v.toLongLong(), stored.toLongLong());
    }
}

void TestSettingsRules::longCertificatePathIsKept()
{
    Fixture f;
    SettingsEdit e(f.db);
    e.load();
    const QString path = "/home/obchod/Dokumenty/certifikaty EET/2026/EET_CA1_Playground-CZ00000019.p12";
    // Guards the test itself: the path must be longer than 50 characters for it to prove long
    // paths are accepted.
    QVERIFY(path.size() > 50);
    e.set("certsoubor", path);
    QCOMPARE(e.check(), QString());
    e.store();
    QCOMPARE(f.stored("certsoubor").toString(), path);
}

void TestSettingsRules::missingRowIsRefused()
{
    Fixture f;
    {
        Peek p(f.dir.dbFile());
        // Deleting the only row shows that load reports absence and that neither store nor
        // saveAppSettings inserts a new row.
        p.exec("delete from eet_nast");
    }
    SettingsEdit e(f.db);
    e.load();
    QVERIFY(!e.exists());
    e.set("dic", "CZ1");
    QVERIFY_THROWS_EXCEPTION(VornixError, e.store());
    // saveAppSettings reports a refusal as non-empty text rather than throwing.
    QVERIFY(!settings::saveAppSettings(e, 1).isEmpty());
    Peek p(f.dir.dbFile());
    QCOMPARE(p.scalar("select count(*) from eet_nast").toInt(), 0);
}

void TestSettingsRules::rateOrder_data()
{
    QTest::addColumn<QString>("dph1");
    QTest::addColumn<QString>("dph2");
    QTest::addColumn<QString>("dph3");
    QTest::addColumn<QString>("dphz");
    QTest::addColumn<QString>("refusal");
    // Expected refusals are empty for accepted rates, the order message, or the error message. The
    // rows show dph1 ≥ dph2 ≥ dph3 with ties allowed, dphz never compared, an empty rate read as 0
    // (21 15 empty passes, 21 empty 10 fails), and letters reported ahead of order (10 x 21 gives
    // the error message).
    const QString order = settings::rateOrderMessage;
    const QString error = settings::rateErrorMessage;
    QTest::newRow("21 15 10") << "21"
                              << "15"
                              << "10"
                              << "15"
                              << "";
    QTest::newRow("15 21 10") << "15"
                              << "21"
                              << "10"
                              << "21" << order;
    QTest::newRow("21 10 15") << "21"
                              << "10"
                              << "15"
                              << "21" << order;
    QTest::newRow("21 21 21") << "21"
                              << "21"
                              << "21"
                              << "21"
                              << "";
    QTest::newRow("usual not compared") << "21"
                                        << "15"
                                        << "10"
                                        << "99"
                                        << "";
    QTest::newRow("empty third reads 0") << "21"
                                         << "15"
                                         << ""
                                         << "21"
                                         << "";
    QTest::newRow("empty second reads 0") << "21"
                                          << ""
                                          << "10"
                                          << "21" << order;
    QTest::newRow("letters in a rate") << "21"
                                       << "1S"
                                       << "10"
                                       << "21" << error;
    QTest::newRow("letters win over order") << "10"
                                            << "x"
                                            << "21"
                                            << "21" << error;
}

void TestSettingsRules::rateOrder()
{
    QFETCH(QString, dph1);
    QFETCH(QString, dph2);
    QFETCH(QString, dph3);
    QFETCH(QString, dphz);
    QFETCH(QString, refusal);
    Fixture f;
    const auto before = f.row();
    SettingsEdit e(f.db);
    e.load();
    e.set("dph1", dph1);
    e.set("dph2", dph2);
    e.set("dph3", dph3);
    e.set("dphz", dphz);
    e.set("dic", "CZ683555118");
    // The second argument is the copies count, stored in pocet_tisku on success.
    QCOMPARE(settings::saveAppSettings(e, 2), refusal);
    if (!refusal.isEmpty()) {
        // Refused before anything was written: no rate, no other field, no copies.
        QCOMPARE(f.row(), before);
        return;
    }
    QCOMPARE(f.stored("dph1").toString(), dph1);
    QCOMPARE(f.stored("dph2").toString(), dph2);
    // An empty dph3 is stored as NULL; toString of NULL is empty, so the next comparison holds for
    // it too.
    QCOMPARE(f.stored("dph3").isNull(), dph3.isEmpty());
    QCOMPARE(f.stored("dph3").toString(), dph3);
    QCOMPARE(f.stored("dphz").toString(), dphz);
    QCOMPARE(f.stored("dic").toString(), QString("CZ683555118"));
    QCOMPARE(f.stored("pocet_tisku").toInt(), 2);
}

void TestSettingsRules::copiesWrittenOnSave()
{
    Fixture f;
    SettingsEdit e(f.db);
    e.load();
    // Even with no edits pending, each save writes the copies count, so the second call lowers 2
    // to 1.
    QCOMPARE(settings::saveAppSettings(e, 2), QString());
    QCOMPARE(f.stored("pocet_tisku").toInt(), 2);
    QCOMPARE(settings::saveAppSettings(e, 1), QString());
    QCOMPARE(f.stored("pocet_tisku").toInt(), 1);
}

void TestSettingsRules::afterDialogVatBox_data()
{
    // Expected VAT list is dph1, dph2, dph3 then "0"; a NULL rate keeps an empty slot so later
    // positions do not shift. The index is the position of dphz, or -1 when absent with the text
    // still showing dphz; a non-payer selects "0" at index 3.
    QTest::addColumn<QString>("platce");
    QTest::addColumn<QVariant>("dph2");
    QTest::addColumn<int>("dphz");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::newRow("payer, usual = second")
        << "A" << QVariant(15) << 15 << QStringList{"21", "15", "10", "0"} << 1 << "15";
    QTest::newRow("payer, usual = first")
        << "A" << QVariant(15) << 21 << QStringList{"21", "15", "10", "0"} << 0 << "21";
    QTest::newRow("payer, usual not listed")
        << "A" << QVariant(15) << 12 << QStringList{"21", "15", "10", "0"} << -1 << "12";
    QTest::newRow("empty rate keeps its place")
        << "A" << QVariant() << 10 << QStringList{"21", "", "10", "0"} << 2 << "10";
    QTest::newRow("not a payer") << "N" << QVariant(15) << 15 << QStringList{"21", "15", "10", "0"} << 3
                                 << "0";
}

void TestSettingsRules::afterDialogVatBox()
{
    QFETCH(QString, platce);
    QFETCH(QVariant, dph2);
    QFETCH(int, dphz);
    QFETCH(QStringList, items);
    QFETCH(int, index);
    QFETCH(QString, text);
    Fixture f;
    {
        Peek p(f.dir.dbFile());
        // The row is changed before Till is built, so readSettings below sees these values.
        p.exec("update eet_nast set platce_dph = ?, dph2 = ?, dphz = ?, od_do = 'N', rozpis = 'A', idkasa = "
               "'K7'",
               {platce, dph2, dphz});
    }
    ScriptedPrompt prompt;
    FixedClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    Till till(f.db, prompt, clock);
    // The list is preset to a different shape to prove applySettingsAfterDialog replaces it rather
    // than extending it.
    till.panel.vatItems = {"21", "0"}; // built differently before the dialog
    settings::applySettingsAfterDialog(till, readSettings(f.db));
    QCOMPARE(till.panel.vatItems, items);
    QCOMPARE(till.panel.vatIndex, index);
    QCOMPARE(till.panel.vatText, text);
    // Visibility and enablement of the VAT box follow platce_dph being "A".
    QCOMPARE(till.panel.vatVisible, platce == "A");
    QCOMPARE(till.panel.vatEnabled, platce == "A");
    QCOMPARE(till.session.nast_platce_dph, yesNoFromStored(platce));
    QCOMPARE(till.session.nast_dphz, QString::number(dphz));
    QCOMPARE(till.panel.registerId, QString("K7"));
    // With od_do 'N' and rozpis 'A' written above, the period control is disabled, the breakdown
    // shown and the amount disabled.
    QVERIFY(!till.panel.periodEnabled);
    QVERIFY(till.panel.breakdownVisible);
    QVERIFY(!till.panel.amountEnabled);
}

void TestSettingsRules::endpointsAndQuestion()
{
    QCOMPARE(settings::playgroundUrl, QString("https://pg.eet.cz/eet/services/EETServiceSOAP/v3"));
    QCOMPARE(settings::productionUrl, QString("https://prod.eet.cz:443/eet/services/EETServiceSOAP/v3"));
    QVERIFY(settings::isPlayground(settings::playgroundUrl));
    // isPlayground compares the exact text: a trailing slash or a leading blank makes it false.
    QVERIFY(!settings::isPlayground(settings::playgroundUrl + "/"));
    QVERIFY(!settings::isPlayground(" " + settings::playgroundUrl));
    // The flag chooses between the two warnings, which differ only in the last words; both contain
    // CRLF.
    QCOMPARE(settings::productionQuestion(true),
             QString("POZOR - pokračujete v produkčním provozu\r\n a ověřovacím režimu!"));
    QCOMPARE(settings::productionQuestion(false),
             QString("POZOR - pokračujete v produkčním provozu\r\n a ostrém režimu!"));
}

void TestSettingsRules::interfaceFromAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("iface");
    QTest::addColumn<bool>("test");
    QTest::newRow("v4 production") << eetif::v4ProductionUrl << 4 << false;
    QTest::newRow("v4 playground") << eetif::v4PlaygroundUrl << 4 << true;
    QTest::newRow("v3 production") << eetif::v3ProductionUrl << 3 << false;
    QTest::newRow("v3 playground") << eetif::v3PlaygroundUrl << 3 << true;
    QTest::newRow("v4 playground with port")
        << "https://pg.trzbyeet.gov.cz:443/eet/services/EETServiceSOAP/v4" << 4 << true;
    QTest::newRow("trailing slash") << "https://eet.example.cz/eet/services/EETServiceSOAP/v4/" << 4 << false;
    QTest::newRow("query") << "https://eet.example.cz/eet/services/EETServiceSOAP/v4?wsdl" << 4 << false;
    QTest::newRow("EET 2.0 host without version")
        << "https://TRZBYEET.gov.cz/eet/services/EETServiceSOAP" << 4 << false;
    QTest::newRow("EET 2.0 host, v3 path")
        << "https://trzbyeet.gov.cz/eet/services/EETServiceSOAP/v3" << 3 << false;
    QTest::newRow("other host without version") << "https://eet.example.cz/" << 3 << false;
    QTest::newRow("v4 inside the path") << "https://eet.example.cz/v4/EETServiceSOAP/v3" << 3 << false;
    QTest::newRow("loopback v4") << "http://127.0.0.1:18480/eet/services/EETServiceSOAP/v4" << 4 << true;
    QTest::newRow("loopback 127/8") << "http://127.45.0.9:8780/eet/services/EETServiceSOAP/v3" << 3 << true;
    QTest::newRow("localhost") << "http://LocalHost:8780/eet/services/EETServiceSOAP/v4" << 4 << true;
    QTest::newRow("IPv6 loopback") << "http://[::1]:8780/eet/services/EETServiceSOAP/v4" << 4 << true;
    QTest::newRow("128.0.0.1") << "http://128.0.0.1:8780/eet/services/EETServiceSOAP/v4" << 4 << false;
    QTest::newRow("loopback-looking name")
        << "https://127.0.0.1.example.com/eet/services/EETServiceSOAP/v4" << 4 << false;
    QTest::newRow("playground-looking name")
        << "https://pg.trzbyeet.gov.cz.example.com/eet/services/EETServiceSOAP/v4" << 4 << false;
    QTest::newRow("empty") << "" << 3 << false;
}

void TestSettingsRules::interfaceFromAddress()
{
    QFETCH(QString, url);
    QFETCH(int, iface);
    QFETCH(bool, test);
    QCOMPARE(eetif::interfaceForUrl(url), iface);
    QCOMPARE(eetif::isTestUrl(url), test);
#ifdef VORNIX_HAS_EETCLIENT
    // The component that sends decides the same way.
    QCOMPARE(eet::protocolForUrl(url.toStdString()), iface);
#endif
}

void TestSettingsRules::identityFormats()
{
    // Valid EIC rows are uppercase CZ with 8 to 10 digits; lowercase, a letter, a leading blank or
    // a trailing newline fail.
    for (const char* ok : {"CZ12345678", "CZ123456789", "CZ1234567890"})
        QVERIFY2(eetif::isValidEic(ok), ok);
    for (const char* bad : {"", "CZ1234567", "CZ12345678901", "cz12345678", "CZ1234567a", " CZ12345678",
                            "CZ12345678\n", "12345678"})
        QVERIFY2(!eetif::isValidEic(bad), bad);
    // Units are whole numbers from 1 to 999999999 without a leading zero, sign, exponent or
    // trailing blank.
    for (const char* ok : {"1", "9", "10", "1101", "999999999"})
        QVERIFY2(eetif::isValidUnit(ok), ok);
    for (const char* bad : {"", "0", "01", "1000000000", "+5", "-5", "5 ", "1e3", "5\n"})
        QVERIFY2(!eetif::isValidUnit(bad), bad);
}

void TestSettingsRules::certificateTexts_data()
{
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("dic");
    QTest::addColumn<QDateTime>("until");
    QTest::addColumn<QString>("settingsDic");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QStringList>("warnings");
    // Against the fixed now of 2 March 2026 below, one date is still valid and one has passed.
    const QDateTime valid(QDate(2027, 1, 31), QTime(12, 0), Qt::UTC);
    const QDateTime past(QDate(2022, 8, 31), QTime(12, 0), Qt::UTC);
    QTest::newRow("fine") << true << "CZ00000019" << valid << "CZ00000019"
                          << "DIČ CZ00000019, platný do 31.01.2027" << QStringList{};
    // The settings DIČ is compared after trimming and ignoring case, so this row gives no warning.
    QTest::newRow("dic case and blanks") << true << "CZ00000019" << valid << " cz00000019 "
                                         << "DIČ CZ00000019, platný do 31.01.2027" << QStringList{};
    QTest::newRow("expired") << true << "CZ00000019" << past << "CZ00000019"
                             << "DIČ CZ00000019, platný do 31.08.2022 (platnost skončila)"
                             << QStringList{"Platnost certifikátu skončila 31.08.2022."};
    QTest::newRow("other dic") << true << "CZ00000019" << valid << "CZ1212121218"
                               << "DIČ CZ00000019, platný do 31.01.2027"
                               << QStringList{
                                      "DIČ certifikátu (CZ00000019) se liší od DIČ v nastavení aplikace "
                                      "(CZ1212121218)."};
    // An empty settings DIČ counts as different and is shown as "nevyplněno" in the warning.
    QTest::newRow("no dic in settings")
        << true << "CZ00000019" << valid << ""
        << "DIČ CZ00000019, platný do 31.01.2027"
        << QStringList{"DIČ certifikátu (CZ00000019) se liší od DIČ v nastavení "
                       "aplikace (nevyplněno)."};
    // A certificate that does not open gives its error text as both description and sole warning.
    QTest::newRow("does not open") << false << "" << QDateTime() << "CZ1"
                                   << "Certifikát nelze otevřít: Chybné heslo"
                                   << QStringList{"Certifikát nelze otevřít: Chybné heslo"};
}

void TestSettingsRules::certificateTexts()
{
    QFETCH(bool, opened);
    QFETCH(QString, dic);
    QFETCH(QDateTime, until);
    QFETCH(QString, settingsDic);
    QFETCH(QString, description);
    QFETCH(QStringList, warnings);
    CertificateSummary s;
    s.opened = opened;
    s.dic = dic;
    s.validUntil = until;
    if (!opened)
        s.error = "Chybné heslo";
    const QDateTime now(QDate(2026, 3, 2), QTime(10, 0));
    QCOMPARE(settings::certificateDescription(s, now), description);
    QCOMPARE(settings::certificateWarnings(s, now, settingsDic), warnings);

    // Clearing available silences both functions whatever the other fields hold.
    s.available = false;
    QCOMPARE(settings::certificateWarnings(s, now, settingsDic), QStringList{});
    QCOMPARE(settings::certificateDescription(s, now), QString());
}

void TestSettingsRules::playgroundCertificates_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("dic");
    // Each row names a playground file in the shared folder and the DIČ it must report.
    QTest::newRow("CZ00000019") << "EET_CA1_Playground-CZ00000019.p12"
                                << "CZ00000019";
    QTest::newRow("CZ1212121218") << "EET_CA1_Playground-CZ1212121218.p12"
                                  << "CZ1212121218";
    QTest::newRow("CZ683555118") << "EET_CA1_Playground-CZ683555118.p12"
                                 << "CZ683555118";
}

void TestSettingsRules::playgroundCertificates()
{
#ifndef VORNIX_HAS_EETCLIENT
    QSKIP("built without the EET client component (VORNIX_EETCLIENT=OFF)");
#endif
    const QString folder = sharedEet() + "/playground";
    if (sharedEet().isEmpty() || !QDir(folder).exists())
        QSKIP("the shared EET test material (VORNIX_SHARED_EET/playground) is not present");
    QFETCH(QString, file);
    QFETCH(QString, dic);
    const auto inspector = makeCertificateInspector();
    // The playground files open with the password "eet".
    const CertificateSummary s = inspector->inspect(folder + "/" + file, "eet");
    QVERIFY2(s.opened, qPrintable(s.error));
    QCOMPARE(s.dic, dic);
    QVERIFY(s.validUntil.isValid());
    // The playground certificates expired in 2022.
    QCOMPARE(s.validUntil.date().year(), 2022);
    // Before 2021 the 2022 expiry gives no warnings; in 2026 it gives exactly one, the expiry
    // message, since the DIČ passed matches.
    const QDateTime before(QDate(2021, 1, 1), QTime(0, 0));
    QCOMPARE(settings::certificateWarnings(s, before, dic), QStringList{});
    const QStringList late =
        settings::certificateWarnings(s, QDateTime(QDate(2026, 3, 2), QTime(10, 0)), dic);
    QCOMPARE(late.size(), 1);
    QVERIFY(late.first().startsWith("Platnost certifikátu skončila"));
}

void TestSettingsRules::environmentFitsTheAddress_data()
{
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("url");
    // Rows show a production address rejecting playground, trial and test certificates, a
    // playground address rejecting production ones, and no warning for unknown or v3 environments,
    // the local loopback service or an empty address.
    QTest::addColumn<QString>("warning"); // the start of the warning, empty when it fits
    const QString production = eetif::v4ProductionUrl;
    const QString playground = eetif::v4PlaygroundUrl;
    const QString local = QStringLiteral("http://127.0.0.1:18480/eet/services/EETServiceSOAP/v4");
    const QString wrongForProduction =
        QStringLiteral("Certifikát nepatří k produkční adrese služby EET: je to %1 a");
    QTest::newRow("production at production") << "production" << production << "";
    QTest::newRow("playground at production")
        << "playground" << production << wrongForProduction.arg(settings::environmentText("playground"));
    QTest::newRow("trial at production")
        << "trial" << production << wrongForProduction.arg(settings::environmentText("trial"));
    QTest::newRow("test at production")
        << "test" << production << wrongForProduction.arg(settings::environmentText("test"));
    QTest::newRow("production at playground")
        << "production" << playground
        << QStringLiteral("Certifikát nepatří k adrese testovacího prostředí (playground): je to %1,")
               .arg(settings::environmentText("production"));
    QTest::newRow("playground at playground") << "playground" << playground << "";
    QTest::newRow("unknown at production") << "unknown" << production << "";
    QTest::newRow("playground at the local service") << "playground" << local << "";
    QTest::newRow("production at the local service") << "production" << local << "";
    // The original EET's certificates get their own warning under EET 2.0.
    QTest::newRow("v3 at production") << "v3" << production << "";
    QTest::newRow("no address") << "playground"
                                << ""
                                << "";
}

void TestSettingsRules::environmentFitsTheAddress()
{
    QFETCH(QString, environment);
    QFETCH(QString, url);
    QFETCH(QString, warning);
    CertificateSummary s;
    s.opened = true;
    s.dic = "CZ00000019";
    s.environment = environment;
    const QString got = settings::environmentMismatch(s, url);
    // Only the start of the warning is fixed; the rest of the text may vary.
    if (warning.isEmpty())
        QCOMPARE(got, QString());
    else
        QVERIFY2(got.startsWith(warning), qPrintable(got));
    // An unopened file tells nothing.
    s.opened = false;
    // Mismatch is judged only for opened certificates, so this must be empty in every row.
    QCOMPARE(settings::environmentMismatch(s, url), QString());
}

void TestSettingsRules::wrongPasswordDoesNotOpen()
{
#ifndef VORNIX_HAS_EETCLIENT
    QSKIP("built without the EET client component (VORNIX_EETCLIENT=OFF)");
#endif
    const QString folder = sharedEet() + "/playground";
    if (sharedEet().isEmpty() || !QDir(folder).exists())
        QSKIP("the shared EET test material (VORNIX_SHARED_EET/playground) is not present");
    const auto inspector = makeCertificateInspector();
    const CertificateSummary bad =
        inspector->inspect(folder + "/EET_CA1_Playground-CZ00000019.p12", "spatne");
    QVERIFY(!bad.opened);
    QVERIFY2(bad.error.contains("heslo"), qPrintable(bad.error));
    const CertificateSummary missing = inspector->inspect(folder + "/neni.p12", "eet");
    QVERIFY(!missing.opened);
    QVERIFY(!missing.error.isEmpty());
    // An unopened summary yields a single "cannot open" warning, whatever the time and DIČ.
    const QStringList w = settings::certificateWarnings(bad, QDateTime::currentDateTime(), "CZ00000019");
    QCOMPARE(w.size(), 1);
    QVERIFY(w.first().startsWith("Certifikát nelze otevřít"));
}

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this source file.
QTEST_GUILESS_MAIN(TestSettingsRules)
#include "tst_settingsrules.moc"
