/*
 * Sorts a taxpayer's certificate into the environment of the authority that issued it. The
 * compiled-in issuing certificates are parsed once into a list, each tagged with the environment
 * its file name gives. certificateEnvironment tries them in order and takes the first whose names
 * chain to the certificate and whose key verifies its signature. Only when none matches is the
 * issuer name checked for the original EET authority, which yields V3; anything else is Unknown.
 */
#include "eetclient/environment.h"

#include "eetclient/certificate.h"

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <vector>

namespace eet
{

namespace
{

// One shipped issuing certificate with its environment; the shared_ptr frees the X509 with
// X509_free.
struct Authority {
    std::shared_ptr<X509> cert;
    CertEnvironment environment;
};

// The environment of a shipped file by its name: ca_eet-{root,sub}_{prod,zkus,test,playground}.pem.
CertEnvironment environmentOfFile(const std::string& name)
{
    // The first part found wins, tried in this order: "ca_eet-sub_test.pem" gives Test.
    const auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
    if (has("_prod"))
        return CertEnvironment::Production;
    if (has("_zkus"))
        return CertEnvironment::Trial;
    if (has("_test"))
        return CertEnvironment::Test;
    if (has("_playground"))
        return CertEnvironment::Playground;
    return CertEnvironment::Unknown;
}

const std::vector<Authority>& authorities()
{
    // Built once on the first call and kept for the program's life; one PEM text may yield several
    // certificates, each listed with its file's environment.
    static const std::vector<Authority> list = [] {
        initialiseLibraries();
        std::vector<Authority> out;
        for (const auto& [name, pem] : shippedTaxpayerCaFiles())
            for (X509* cert : parseCertificates(pem))
                out.push_back({std::shared_ptr<X509>(cert, X509_free), environmentOfFile(name)});
        return out;
    }();
    return list;
}

std::string entryText(const X509_NAME* name, int nid)
{
    // Only the first entry with this NID counts; an absent entry or a failed conversion gives an
    // empty text.
    const int i = X509_NAME_get_index_by_NID(name, nid, -1);
    if (i < 0)
        return {};
    unsigned char* utf8 = nullptr;
    const int len = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i)));
    std::string text =
        len >= 0 ? std::string(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(len)) : "";
    OPENSSL_free(utf8);
    return text;
}

// The original EET's authority wrote "EET CA 1" (or "EET CA 1 Playground") and DC=CZ into its
// name. Its certificates are no use under EET 2.0 whoever issued them, so the name is enough.
bool v3Issuer(const X509_NAME* issuer)
{
    const std::string cn = entryText(issuer, NID_commonName);
    return (cn == "EET CA 1" || cn == "EET CA 1 Playground") &&
           entryText(issuer, NID_domainComponent) == "CZ";
}

} // namespace

CertEnvironment certificateEnvironment(X509* cert)
{
    if (!cert)
        return CertEnvironment::Unknown;
    for (const Authority& a : authorities()) {
        // The names must chain and the authority's key must have signed the certificate.
        if (X509_check_issued(a.cert.get(), cert) != X509_V_OK)
            continue;
        EVP_PKEY* key = X509_get0_pubkey(a.cert.get());
        if (key && X509_verify(cert, key) == 1) {
            // Failed checks against earlier authorities leave errors queued in OpenSSL; clearing
            // them keeps those errors out of later, unrelated calls.
            ERR_clear_error();
            return a.environment;
        }
    }
    ERR_clear_error();
    // The name alone decides here, so any certificate naming the old authority counts as V3.
    return v3Issuer(X509_get_issuer_name(cert)) ? CertEnvironment::V3 : CertEnvironment::Unknown;
}

const char* environmentName(CertEnvironment e)
{
    switch (e) {
    case CertEnvironment::Production:
        return "production";
    case CertEnvironment::Trial:
        return "trial";
    case CertEnvironment::Test:
        return "test";
    case CertEnvironment::Playground:
        return "playground";
    case CertEnvironment::V3:
        return "v3";
    case CertEnvironment::Unknown:
        break;
    }
    return "unknown";
}

} // namespace eet
