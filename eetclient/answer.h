#pragma once

// Reading the service's answer (Odpoved) and deciding what it means for the sender.

#include "eetclient/trust.h"
#include "eetclient/wssecurity.h"

#include <memory>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace eet
{

struct Answer {
    enum class Kind { Malformed, Confirmation, Error };
    Kind kind = Kind::Malformed;
    int protocol = 0;       // interface version of the Odpoved namespace (3 or 4), 0 when unknown
    std::string problem;    // why the answer is malformed
    std::string uuid;       // Hlavicka/@uuid_zpravy
    std::string bkp;        // Hlavicka/@bkp (version 3 only)
    std::string receivedAt; // Hlavicka/@dat_prij
    std::string rejectedAt; // Hlavicka/@dat_odmit
    std::string fik;        // Potvrzeni/@fik, or Potvrzeni/@pok under version 4
    bool test = false;      // Potvrzeni/@test or Chyba/@test is true: a playground answer
    int errorCode = 0;
    std::string errorText;
    std::vector<std::pair<int, std::string>> warnings;
    SignatureState signature = SignatureState::Missing;
    std::string signatureProblem;
    std::shared_ptr<X509> signer; // the certificate the answer carries (BinarySecurityToken)
};

// Reads an Odpoved of either interface version, inside a SOAP envelope or (saved or typed
// answers) as the document element; the latter has no signature, so it is never trusted.
Answer parseAnswer(std::string_view text);

struct AnswerOutcome {
    std::string fik;        // FIK or POK, only for a confirmation that may be trusted
    std::string receivedAt; // with the FIK
    bool test = false;      // the answer says it comes from the playground
    int protocol = 0;       // interface version of the answer
    std::string error;      // service error, refusal reason and warnings, one per line
};

// A confirmation counts only with a valid signature by a signer that checkAnswerSigner trusts
// under anchors (at the answer's dat_prij) and, when given, the UUID and BKP of the request.
// Warnings are reported even with a FIK. With productionAddress (the message went to an address
// where sales are recorded) a confirmation marked test="true" does not count either.
AnswerOutcome evaluateAnswer(const Answer& answer, const AnswerAnchors& anchors,
                             const std::string* expectedUuid, const std::string* expectedBkp,
                             bool productionAddress = false);

} // namespace eet
