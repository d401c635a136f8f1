#pragma once

#include <QString>

#include <array>

// Column names that the program uses outside SQL texts: keys of record values, of the settings
// row and of the controls bound to columns. A misspelt name here fails to compile instead of
// reading an empty value. SQL texts keep their column names written out (the schema's own
// statements in db/database.cpp among them).
namespace col
{

// Receipts (table eet).
inline const QString id = QStringLiteral("id");
inline const QString idkasa = QStringLiteral("idkasa");
inline const QString uuid_zpravy = QStringLiteral("uuid_zpravy");
inline const QString dat_odesl = QStringLiteral("dat_odesl");
inline const QString uctenka_cislo = QStringLiteral("uctenka_cislo");
inline const QString jmeno = QStringLiteral("jmeno");
inline const QString ucelplatby = QStringLiteral("ucelplatby");
inline const QString oddata = QStringLiteral("oddata");
inline const QString dodata = QStringLiteral("dodata");
inline const QString dat_trzby = QStringLiteral("dat_trzby");
inline const QString celk_trzba = QStringLiteral("celk_trzba");
inline const QString zakl_nepodl_dph = QStringLiteral("zakl_nepodl_dph");
inline const QString zakl_dan1 = QStringLiteral("zakl_dan1");
inline const QString dan1 = QStringLiteral("dan1");
inline const QString zakl_dan2_sniz1 = QStringLiteral("zakl_dan2_sniz1");
inline const QString dan2_sniz1 = QStringLiteral("dan2_sniz1");
inline const QString zakl_dan3_sniz2 = QStringLiteral("zakl_dan3_sniz2");
inline const QString dan3_sniz2 = QStringLiteral("dan3_sniz2");
inline const QString cest_sluz = QStringLiteral("cest_sluz");
inline const QString pouzit_zboz1 = QStringLiteral("pouzit_zboz1");
inline const QString pouzit_zboz2 = QStringLiteral("pouzit_zboz2");
inline const QString pouzit_zboz3 = QStringLiteral("pouzit_zboz3");
inline const QString urceno_cerp_zuct = QStringLiteral("urceno_cerp_zuct");
inline const QString cerp_zuct = QStringLiteral("cerp_zuct");
inline const QString rezim = QStringLiteral("rezim");
inline const QString pkpplain = QStringLiteral("pkpplain");
inline const QString pkp = QStringLiteral("pkp");
inline const QString bkp = QStringLiteral("bkp");
inline const QString fik = QStringLiteral("fik");
inline const QString dat_prijeti = QStringLiteral("dat_prijeti");
inline const QString zprava_xml = QStringLiteral("zprava_xml");
inline const QString chyba = QStringLiteral("chyba");
inline const QString dph = QStringLiteral("dph");
inline const QString zaklad_dph = QStringLiteral("zaklad_dph");
inline const QString suma_dph = QStringLiteral("suma_dph");
inline const QString idprovoz = QStringLiteral("idprovoz"); // also in eet_nast
inline const QString faktura = QStringLiteral("faktura");   // "A": made from an invoice file

// The thirteen amounts of a receipt in the order of the EET message (and of the component's
// parameters).
inline const std::array<QString, 13> eetAmounts = {
    zakl_nepodl_dph, zakl_dan1,        dan1,      zakl_dan2_sniz1, dan2_sniz1,
    zakl_dan3_sniz2, dan3_sniz2,       cest_sluz, pouzit_zboz1,    pouzit_zboz2,
    pouzit_zboz3,    urceno_cerp_zuct, cerp_zuct};

// VAT base and VAT of the three rates, by the entry of the VAT rate box (first, second, third).
struct VatColumns {
    QString base;
    QString vat;
};
inline const std::array<VatColumns, 3> vatByRate = {VatColumns{zakl_dan1, dan1},
                                                    VatColumns{zakl_dan2_sniz1, dan2_sniz1},
                                                    VatColumns{zakl_dan3_sniz2, dan3_sniz2}};

// Breakdown lines (table rozpis; uctenka_cislo and id as above).
inline const QString polozka = QStringLiteral("polozka");
inline const QString cena = QStringLiteral("cena");
inline const QString ks = QStringLiteral("ks");
inline const QString suma = QStringLiteral("suma");

// The settings row (table eet_nast; idprovoz as above).
inline const QString uzivatel = QStringLiteral("uzivatel");
inline const QString ucel = QStringLiteral("ucel");
inline const QString dic = QStringLiteral("dic");
inline const QString url = QStringLiteral("url");
inline const QString timeout = QStringLiteral("timeout");
inline const QString certheslo = QStringLiteral("certheslo");
inline const QString certsoubor = QStringLiteral("certsoubor");
inline const QString overeni = QStringLiteral("overeni");
inline const QString zahlavi = QStringLiteral("zahlavi");
inline const QString zapati = QStringLiteral("zapati");
inline const QString uctenkova = QStringLiteral("uctenkova");
inline const QString pocet_tisku = QStringLiteral("pocet_tisku");
inline const QString jedn_rezim = QStringLiteral("jedn_rezim");
inline const QString platce_dph = QStringLiteral("platce_dph");
inline const QString dph1 = QStringLiteral("dph1");
inline const QString dph2 = QStringLiteral("dph2");
inline const QString dph3 = QStringLiteral("dph3");
inline const QString dphz = QStringLiteral("dphz");
inline const QString od_do = QStringLiteral("od_do");
inline const QString rozpis = QStringLiteral("rozpis");

// The three VAT rates of the settings row, in the order of the VAT rate box.
inline const std::array<QString, 3> rates = {dph1, dph2, dph3};

} // namespace col
