/*
 * Reads the server's version stamp from the version file, formats a file's last-write time in the
 * same "yyyy-mm-dd hh:nn:ss" shape, and decides which is later by stripping both to digits and
 * comparing those as text.
 */
#include "update/version.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QTime>

bool serverVersionFromFile(const QByteArray& content, QString* version)
{
    version->clear();
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    // Any of CRLF, LF or CR counts as a line break, so the second line is found whatever the
    // file's line endings.
    const QStringList lines = QString::fromLatin1(content).split(lineBreak);
    if (lines.size() < 2)
        return false;
    const QStringList fields = lines.at(1).split(QLatin1Char('\t'));
    if (fields.size() < 3)
        return false;
    *version = fields.at(2).left(19);
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    if (!stamp.match(*version).hasMatch())
        return false;
    // A real date and time: month 1-12, a day of that month, hours 0-23 and so on.
    return QDate::fromString(version->left(10), QStringLiteral("yyyy-MM-dd")).isValid() &&
           QTime::fromString(version->mid(11), QStringLiteral("HH:mm:ss")).isValid();
}

QString localVersionText(const QDateTime& lastWrite)
{
    return QLocale::c().toString(lastWrite, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString versionDigits(const QString& version)
{
    QString out;
    for (QChar c : version)
        if (c != QLatin1Char(' ') && c != QLatin1Char('-') && c != QLatin1Char(':'))
            out.append(c);
    return out;
}

bool serverIsNewer(const QString& serverVersion, const QString& localVersion)
{
    // Text comparison orders like numbers only when both have 14 digits: "20240105093000" beats
    // "20231231235959" at the fourth character, '4' against '3'.
    return versionDigits(serverVersion) > versionDigits(localVersion);
}
