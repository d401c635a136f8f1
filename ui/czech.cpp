/*
 * Makes the Czech locale the default and installs Qt's Czech qtbase translation into the
 * application.
 */
#include "ui/czech.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

bool useCzechStandardDialogs(QCoreApplication& app)
{
    const QLocale czech(QLocale::Czech, QLocale::CzechRepublic);
    QLocale::setDefault(czech);
    // Parented to the application: it must live as long as the texts are looked up.
    auto* qt = new QTranslator(&app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // On failure the translator is deleted, but the locale stays Czech.
    if (!qt->load(czech, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        std::fprintf(stderr,
                     "vornix: Qt's Czech translations (qtbase_cs.qm) are not in %s; standard "
                     "dialogs stay in English\n",
                     qPrintable(folder));
        delete qt;
        return false;
    }
    // Returns installTranslator's own result, so a failed install also gives false.
    return QCoreApplication::installTranslator(qt);
}
