#pragma once

#include "eetclient/certificate.h"

#include <QFile>
#include <QString>
#include <ctime>
#include <openssl/bio.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <stdexcept>

// A taxpayer certificate for CZ1212121218 (PKCS#12, password "eet") valid from `from` seconds
// after now for `days` days: one that has expired or is not valid yet.
inline QString certificateValidFrom(const QString& folder, qint64 from, int days)
{
    X509_NAME* subject = X509_NAME_new();
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("CZ1212121218"), -1, -1, 0);
    const auto cert = eet::Certificate::generate(subject, days, nullptr, false, std::time(nullptr) + from);
    X509_NAME_free(subject);
    PKCS12* p12 = PKCS12_create("eet", "vornix", cert->key(), cert->cert(), nullptr, 0, 0, 0, 0, 0);
    const QString path = folder + QStringLiteral("/cert-%1.p12").arg(from);
    BIO* bio = BIO_new_file(QFile::encodeName(path).constData(), "wb");
    const bool written = p12 && bio && i2d_PKCS12_bio(bio, p12) == 1;
    BIO_free(bio);
    PKCS12_free(p12);
    if (!written)
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

// A certificate file of one of the kinds the refusal tables use, made in folder: "expired"
// (ended 10 days ago), "future" (valid from in 10 days) or "garbage" (bytes that are no
// PKCS#12). Empty for any other kind.
inline QString certificateOfKind(const QString& folder, const QString& kind)
{
    if (kind == QLatin1String("expired"))
        return certificateValidFrom(folder, -40 * 86400, 30);
    if (kind == QLatin1String("future"))
        return certificateValidFrom(folder, 10 * 86400, 365);
    if (kind == QLatin1String("garbage")) {
        const QString path = folder + QStringLiteral("/rozbity.p12");
        QFile g(path);
        if (!g.open(QIODevice::WriteOnly) || g.write(QByteArray(3000, '\x5a')) != 3000)
            throw std::runtime_error("cannot write " + path.toStdString());
        return path;
    }
    return QString();
}
