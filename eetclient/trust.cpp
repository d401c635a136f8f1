/*
 * Decides whether the certificate that signed a service answer may be trusted, by building an
 * X.509 chain with OpenSSL as of the moment the answer was received. AnswerAnchors keeps two
 * lists: public CAs compiled into the program (filled by shipped) and added anchors read from
 * files (filled by addFile); forAnswers combines them. checkAnswerSigner parses the receipt time
 * with parseInstant and tries the added anchors first. It then tries the public CAs, where the
 * signer must also pass isAuthority. When both fail, chainProblem turns the more telling OpenSSL
 * error into Czech text.
 */
#include "eetclient/trust.h"

#include "eetclient/certificate.h"
#include "eetclient/error.h"

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdlib>
#include <ctime>
#include <optional>

namespace eet
{

// Generated at configure time from eetclient/anchors/*.pem.
const std::vector<std::pair<std::string, std::string>>& shippedAnchorFiles();

namespace
{

std::shared_ptr<X509> shared(X509* cert)
{
    // The reference count is raised first, so the shared_ptr owns its own reference. That is why
    // shipped and addFile can free their parsed certificates right after adding them.
    X509_up_ref(cert);
    return std::shared_ptr<X509>(cert, X509_free);
}

// "yyyy-mm-ddThh:mm:ss" followed by "Z" or "±hh:mm" as seconds since the epoch.
std::optional<std::time_t> parseInstant(const std::string& s)
{
    // Reads exactly n decimal digits starting at pos. It fails when the text is too short or any
    // character is not a digit.
    auto digits = [&](std::size_t pos, std::size_t n) -> std::optional<int> {
        if (pos + n > s.size())
            return std::nullopt;
        int v = 0;
        for (std::size_t i = pos; i < pos + n; ++i) {
            if (s[i] < '0' || s[i] > '9')
                return std::nullopt;
            v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    // The length and the fixed separators are checked before any number is read. After that each
    // field is range-checked on its own, so the day is checked against 31, not against the length
    // of its month.
    if (s.size() < 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':')
        return std::nullopt;
    auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2), hour = digits(11, 2),
         minute = digits(14, 2), second = digits(17, 2);
    if (!year || !month || !day || !hour || !minute || !second || *month < 1 || *month > 12 || *day < 1 ||
        *day > 31 || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    long offset = 0;
    // Only two total lengths are accepted: 20 with a trailing Z, or 25 with ±hh:mm, where the
    // offset hours may be at most 14. Example: "2024-01-01T10:00:00+01:00" has an offset of 3600
    // s, so the result is 09:00 UTC.
    if (s.size() == 20 && s[19] == 'Z')
        offset = 0;
    else if (s.size() == 25 && (s[19] == '+' || s[19] == '-') && s[22] == ':') {
        auto oh = digits(20, 2), om = digits(23, 2);
        if (!oh || !om || *oh > 14 || *om > 59)
            return std::nullopt;
        offset = (*oh * 3600L + *om * 60L) * (s[19] == '-' ? -1 : 1);
    } else
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = *year - 1900;
    tm.tm_mon = *month - 1;
    tm.tm_mday = *day;
    tm.tm_hour = *hour;
    tm.tm_min = *minute;
    tm.tm_sec = *second;
    // timegm reads tm as UTC, unlike mktime, so the machine's local zone has no effect. The offset
    // is then subtracted to reach UTC.
    return timegm(&tm) - offset;
}

std::string subjectText(X509* cert)
{
    return certificateInfo(cert).subject;
}

// Every organizationIdentifier of the subject equals the Financial Administration's, and
// there is at least one.
bool isAuthority(X509* cert)
{
    const X509_NAME* name = X509_get_subject_name(cert);
    int found = 0;
    for (int i = X509_NAME_get_index_by_NID(name, NID_organizationIdentifier, -1); i >= 0;
         i = X509_NAME_get_index_by_NID(name, NID_organizationIdentifier, i)) {
        // A value that cannot be converted to UTF-8 (negative length) counts as different. So does
        // any identifier other than the authority's, even when the authority's identifier is also
        // present.
        const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i));
        unsigned char* utf8 = nullptr;
        const int len = ASN1_STRING_to_UTF8(&utf8, value);
        const bool same = len >= 0 && std::string(reinterpret_cast<char*>(utf8),
                                                  static_cast<std::size_t>(len)) == kAuthorityOrganizationId;
        OPENSSL_free(utf8);
        if (!same)
            return false;
        ++found;
    }
    return found > 0;
}

// The outcome of one chain attempt: the OpenSSL verify error code, or X509_V_OK on success.
struct ChainResult {
    bool ok = false;
    int error = X509_V_OK;
};

ChainResult verifyChain(X509* signer, std::time_t at, const std::vector<std::shared_ptr<X509>>& anchors)
{
    ChainResult r;
    // The preset is an unknown-issuer code. So an empty anchor list, or a failure to set up the
    // store, reads as an unknown issuer in issuerNotFound, and the error from the other list is
    // preferred.
    r.error = X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY;
    if (anchors.empty())
        return r;
    // Each call uses a fresh store that holds only the given anchors. The system trust store is
    // never consulted.
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(),
                                                                        X509_STORE_CTX_free);
    if (!store || !ctx)
        return r;
    for (const auto& a : anchors)
        X509_STORE_add_cert(store.get(), a.get());
    if (X509_STORE_CTX_init(ctx.get(), store.get(), signer, nullptr) != 1)
        return r;
    // An anchor may be an intermediate CA; validity counts at the moment the answer was made.
    X509_STORE_CTX_set_flags(ctx.get(), X509_V_FLAG_PARTIAL_CHAIN);
    X509_STORE_CTX_set_time(ctx.get(), 0, at);
    r.ok = X509_verify_cert(ctx.get()) == 1;
    r.error = r.ok ? X509_V_OK : X509_STORE_CTX_get_error(ctx.get());
    // A failed verification can leave entries in the OpenSSL error queue. Clearing it stops them
    // from showing up in a later opensslErrors text.
    ERR_clear_error();
    return r;
}

bool issuerNotFound(int error)
{
    // These are the codes that mean the chain never reached an anchor: no issuer found, a
    // self-signed leaf or root outside the anchors, or a leaf that cannot be verified.
    return error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY ||
           error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT || error == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT ||
           error == X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN ||
           error == X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE;
}

std::string chainProblem(int error, const std::string& receivedAt)
{
    // Validity errors name the receipt time. Unknown issuers get their own text. Every other code
    // is shown with OpenSSL's own description in brackets.
    switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return "certifikát nebo jeho vydavatel nebyl platný v okamžiku přijetí (dat_prij " + receivedAt + ")";
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        return "podpis certifikátu nepatří důvěryhodné certifikační autoritě";
    default:
        if (issuerNotFound(error))
            return "certifikát nevydala důvěryhodná certifikační autorita";
        return std::string("řetězec certifikátů nelze ověřit (") + X509_verify_cert_error_string(error) + ")";
    }
}

} // namespace

const std::vector<std::pair<std::string, std::string>>& AnswerAnchors::shippedFiles()
{
    return shippedAnchorFiles();
}

AnswerAnchors AnswerAnchors::shipped()
{
    initialiseLibraries();
    AnswerAnchors a;
    // Each compiled-in PEM text may hold several certificates, and every one becomes a public CA.
    for (const auto& [name, pem] : shippedFiles()) {
        for (X509* cert : parseCertificates(pem)) {
            a.addPublicCA(cert);
            X509_free(cert);
        }
    }
    return a;
}

AnswerAnchors AnswerAnchors::forAnswers(const std::string& extraFile)
{
    // The files are added in order: shipped public CAs, then extraFile, then the file named by the
    // environment variable. A named file without certificates throws from addFile, so the whole
    // call fails instead of returning fewer anchors.
    AnswerAnchors a = shipped();
    if (!extraFile.empty())
        a.addFile(extraFile);
    if (const char* env = std::getenv("VORNIX_EET_ANSWER_CAFILE"); env && *env)
        a.addFile(env);
    return a;
}

void AnswerAnchors::addPublicCA(X509* cert)
{
    // A null certificate is ignored.
    if (cert)
        m_public.push_back(shared(cert));
}

void AnswerAnchors::addAnchor(X509* cert)
{
    if (cert)
        m_added.push_back(shared(cert));
}

void AnswerAnchors::addFile(const std::string& path)
{
    initialiseLibraries();
    // readCertificates gives an empty vector both for an unreadable file and for one with no
    // certificates, so both cases produce the same error.
    std::vector<X509*> certs = readCertificates(path);
    if (certs.empty())
        throw Chyba("Soubor certifikátů pro ověření odpovědí EET „" + path +
                    "“ nelze načíst nebo neobsahuje žádný certifikát");
    for (X509* cert : certs) {
        addAnchor(cert);
        X509_free(cert);
    }
}

SignerTrust checkAnswerSigner(X509* signer, const std::string& receivedAt, const AnswerAnchors& anchors)
{
    // Added anchors are tried first and have no subject rule, so an operator's anchor accepts a
    // signer even when a public CA also issued it. Example: a signer that chains to a shipped CA
    // but carries another organizationIdentifier gets the specific "not the Financial
    // Administration" reason, not a chain error.
    SignerTrust t;
    if (!signer) {
        t.reason = "zpráva nenese certifikát podepisujícího";
        return t;
    }
    // The subject in Czech quotation marks starts every reason given after this point.
    const std::string who = "„" + subjectText(signer) + "“: ";
    const std::optional<std::time_t> at = parseInstant(receivedAt);
    if (!at) {
        t.reason = who + "datum přijetí (dat_prij) \"" + receivedAt + "\" nelze přečíst";
        return t;
    }
    const ChainResult added = verifyChain(signer, *at, anchors.anchors());
    if (added.ok) {
        t.trusted = true;
        return t;
    }
    const ChainResult pub = verifyChain(signer, *at, anchors.publicCAs());
    if (pub.ok) {
        if (isAuthority(signer)) {
            t.trusted = true;
            return t;
        }
        t.reason = who +
                   "certifikát vydaný veřejnou certifikační autoritou nepatří Finanční správě "
                   "(organizationIdentifier " +
                   kAuthorityOrganizationId + ")";
        return t;
    }
    // Report the chain that came further: a known issuer with a problem beats an unknown issuer.
    const int error = !issuerNotFound(pub.error) ? pub.error : added.error;
    t.reason = who + chainProblem(error, receivedAt);
    return t;
}

} // namespace eet
