#pragma once

// Where a taxpayer's certificate belongs. The CA EET 2 runs one issuing authority per
// environment (production, trial, test, playground); a certificate sent to another
// environment's service is refused there (error 4), so the till tells it by the issuer before
// anything is sent. The issuing certificates are compiled in (eetclient/taxpayer-ca/*.pem) and
// a certificate belongs to one of them only when that authority's key really signed it: a
// self-made certificate that merely names the authority as its issuer stays unknown.

#include <string>
#include <utility>
#include <vector>

typedef struct x509_st X509;

namespace eet
{

enum class CertEnvironment {
    Production, // CA EET 2, production: sales are recorded
    Trial,      // CA EET 2, trial ("neprodukční")
    Test,       // CA EET 2, test
    Playground, // CA EET 2, playground
    V3,         // the authority of the original EET ("EET CA 1", "EET CA 1 Playground")
    Unknown,    // anything else (a self-made certificate, a local test CA)
};

CertEnvironment certificateEnvironment(X509* cert);

// File names and PEM texts of the issuing authorities compiled in from eetclient/taxpayer-ca.
const std::vector<std::pair<std::string, std::string>>& shippedTaxpayerCaFiles();

// The word of the CLI's "environment=" line: production, trial, test, playground, v3, unknown.
const char* environmentName(CertEnvironment e);

} // namespace eet
