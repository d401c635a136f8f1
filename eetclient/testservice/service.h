#pragma once

// The checks and answers of the local EET test service, apart from HTTP.

#include "eetclient/certificate.h"

#include <memory>
#include <string>

namespace eet::testservice
{

struct Options {
    // The service's certificate for its confirmations; without it the service makes a CA of its
    // own and a signing certificate issued by it.
    std::shared_ptr<const Certificate> signer;
    std::string caFile;           // when set, taxpayer certificates must chain to these CAs
    bool requireValidity = false; // refuse certificates outside their validity period
};

struct Result {
    int code = 0;           // 0 accepted (or verification mode passed), otherwise the EET error code
    bool confirmed = false; // a confirmation with a FIK was produced
    std::string uuid;
    std::string fik;
    std::string answer; // the SOAP answer
};

class Service
{
  public:
    explicit Service(Options options);
    // Checks one request like the state's service: encoding (2), formats (3), WS-Security
    // signature (4), PKP and BKP (5), size (7); a DIČ that differs from the certificate gives
    // warning 1. Answers verification mode with code 0 and otherwise confirms with a signed FIK.
    Result handle(const std::string& request) const;
    // PEM of the certificate a client must trust for the confirmations: the service's own CA, or
    // the signing certificate itself when it was given.
    std::string answerCaPem() const;
    // The same for interface version 4 (EET 2.0): encoding (2), schema (3), signature (4), EIČ
    // structure (6), size (7); warnings 1 (EIČ differs from the certificate), 4 (sale more than
    // 2 h ahead), 5 (sale older than two years or before the playground's first day),
    // 6 (id_jednotky not shaped like an assigned unit number), 7 (delegating EIČ equals the
    // taxpayer's). Verification mode gets an unsigned code 0; otherwise a signed confirmation
    // with a playground POK ending in "-ff" and test="true".
    Result handleV4(const std::string& request) const;
    // An unsigned answer with Chyba (used for the injected temporary error -1 too), in the
    // namespace of interface version 3 or 4.
    static std::string errorAnswer(const std::string& uuid, int code, const std::string& warningsXml = {},
                                   const std::string& text = {}, int protocol = 3);

  private:
    Options m_options;
    std::shared_ptr<const Certificate> m_signerCa;
};

} // namespace eet::testservice
