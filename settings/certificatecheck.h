#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

// What a certificate file is, as the EET settings dialog tells the operator.
struct CertificateSummary {
    bool available = true; // false: this build cannot inspect certificates
    bool opened = false;   // the file opened with the password
    QString error;         // why it did not open
    QString dic;           // DIČ (EIČ under EET 2.0) from the subject, empty when none
    QString subject;       // RFC 2253 form
    QDateTime validFrom;   // UTC
    QDateTime validUntil;  // UTC
    // Where the certificate belongs, told by its issuer: "production", "trial", "test",
    // "playground", "v3" or "unknown" (the EET client component's words).
    QString environment = QStringLiteral("unknown");
};

// Looks into a PKCS#12 certificate file with its password.
class CertificateInspector
{
  public:
    virtual ~CertificateInspector() = default;
    virtual CertificateSummary inspect(const QString& path, const QString& password) const = 0;
};

// The EET client component's inspection, or an inspector that reports itself unavailable
// when the program is built without the component.
std::unique_ptr<CertificateInspector> makeCertificateInspector();

namespace settings
{

// One line for the dialog, or why the file did not open. Interface 3: "DIČ CZ00000019, platný
// do 31.08.2022"; EET 2.0: "EIČ CZ00000019, platný od 13.05.2026 do 14.05.2027".
QString certificateDescription(const CertificateSummary& s, const QDateTime& now, int iface = 3);

// The warnings worth a message: the file does not open with the password, the certificate
// is not valid yet or has expired, or its DIČ/EIČ differs from the one entered; under EET 2.0
// also a certificate of the interface 3 authority (subject with DC=CZ), which the new service
// does not accept. None is a reason to refuse saving.
QStringList certificateWarnings(const CertificateSummary& s, const QDateTime& now, const QString& settingsDic,
                                int iface = 3);

// The environment of the certificate in Czech ("produkční certifikát CA EET 2", …).
QString environmentText(const QString& environment);

// Whether the certificate fits the address: a playground, trial, test or original-EET
// certificate with the production address is refused there (error 4) for every sale, and so
// is a production certificate with a playground address. Empty when it fits or nothing is
// known (a certificate of an unknown issuer, a local test service, an unopened file).
QString environmentMismatch(const CertificateSummary& s, const QString& url);

} // namespace settings
