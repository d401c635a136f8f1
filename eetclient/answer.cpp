/*
 * Turns the text of an EET answer into an Answer, then into what the sender may keep. parseAnswer
 * finds Odpoved either as the document's root or inside a SOAP body and takes the interface
 * version from whichever known namespace matches. It then reads the header, records the envelope
 * signature and requires exactly one of Potvrzeni and Chyba; any shape problem returns a Malformed
 * answer with its reason. evaluateAnswer applies a fixed order of checks: signature, signer trust,
 * UUID, BKP, then the test flag on a production address. Only a confirmation passing all of them
 * has its FIK or POK copied into the outcome.
 */
#include "eetclient/answer.h"

#include "eetclient/formats.h"

#include <openssl/x509.h>

#include <cstdlib>

namespace eet
{

namespace
{

// Accepts one to five characters that strtol consumes entirely in base 10, so "12" gives 12 while
// "", "12a" or "123456" fail. The length cap keeps the value far inside int range before the cast.
bool parseInt(const std::string& s, int& out)
{
    if (s.empty() || s.size() > 5)
        return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0')
        return false;
    out = static_cast<int>(v);
    return true;
}

// Takes the answer by value so the fields read so far (protocol, uuid, signature) stay in the
// returned answer next to the reason.
Answer malformed(Answer a, const std::string& why)
{
    a.kind = Answer::Kind::Malformed;
    a.problem = why;
    return a;
}

} // namespace

Answer parseAnswer(std::string_view text)
{
    Answer a;
    XmlDocPtr doc = parseXml(text);
    if (!doc)
        return malformed(a, "odpověď není platné XML");
    xmlNode* root = xmlDocGetRootElement(doc.get());
    // A root named Odpoved means a saved or typed answer without an envelope; soapBody is then not
    // consulted.
    const bool bare = root && xmlStrEqual(root->name, reinterpret_cast<const xmlChar*>("Odpoved"));
    xmlNode* body = bare ? nullptr : soapBody(doc.get());
    if (!body && !bare)
        return malformed(a, "odpověď nemá obálku SOAP s tělem");

    xmlNode* odpoved = nullptr;
    const char* eetNs = ns::kEet;
    // kEet is tried first and means version 3; kEet4, meaning version 4, is tried only when kEet
    // finds nothing. eetNs keeps the matching namespace so Hlavicka, Potvrzeni and Chyba are
    // looked up under that same one.
    for (const char* candidate : {ns::kEet, ns::kEet4}) {
        odpoved = bare ? (root->ns && xmlStrEqual(root->ns->href, reinterpret_cast<const xmlChar*>(candidate))
                              ? root
                              : nullptr)
                       : childElement(body, "Odpoved", candidate);
        if (odpoved) {
            eetNs = candidate;
            a.protocol = candidate == ns::kEet4 ? 4 : 3;
            break;
        }
    }
    // Without Odpoved, a SOAP Fault is reported with its faultstring and protocol stays 0.
    if (!odpoved) {
        if (bare)
            return malformed(a, "odpověď má neznámý jmenný prostor");
        xmlNode* fault = childElement(body, "Fault", ns::kSoap);
        if (fault)
            return malformed(a,
                             "SOAP Fault: " + trim(textContent(childElement(fault, "faultstring", nullptr))));
        return malformed(a, "odpověď neobsahuje element Odpoved");
    }

    // The signature state is only recorded here; evaluateAnswer decides what a Missing or Invalid
    // state means.
    if (bare) {
        a.signature = SignatureState::Missing;
        a.signatureProblem = "odpověď není v obálce SOAP, a tak není podepsána";
    } else {
        SignatureCheck sig = verifyEnvelope(doc.get());
        a.signature = sig.state;
        a.signatureProblem = sig.error;
        if (sig.signer)
            a.signer = std::shared_ptr<X509>(sig.signer.release(), X509_free);
    }

    xmlNode* hlavicka = childElement(odpoved, "Hlavicka", eetNs);
    if (!hlavicka)
        return malformed(a, "odpověď nemá Hlavicka");
    a.uuid = attribute(hlavicka, "uuid_zpravy");
    a.bkp = attribute(hlavicka, "bkp");
    a.receivedAt = attribute(hlavicka, "dat_prij");
    a.rejectedAt = attribute(hlavicka, "dat_odmit");

    xmlNode* potvrzeni = childElement(odpoved, "Potvrzeni", eetNs);
    xmlNode* chyba = childElement(odpoved, "Chyba", eetNs);
    // Having both elements or neither is malformed.
    if ((potvrzeni != nullptr) == (chyba != nullptr))
        return malformed(a, "odpověď nemá právě jedno z Potvrzeni a Chyba");

    // Varovani children are taken in document order by local name. A single warning without a
    // readable kod_varov makes the whole answer malformed.
    for (xmlNode* c = odpoved->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE ||
            !xmlStrEqual(c->name, reinterpret_cast<const xmlChar*>("Varovani")))
            continue;
        int code = 0;
        if (!parseInt(attribute(c, "kod_varov"), code))
            return malformed(a, "varování bez platného kódu");
        a.warnings.emplace_back(code, trim(textContent(c)));
    }

    // The flag comes from whichever of Potvrzeni and Chyba exists and counts as set for "true" or
    // "1".
    const std::string testFlag = attribute(potvrzeni ? potvrzeni : chyba, "test");
    a.test = testFlag == "true" || testFlag == "1";
    // Version 4 carries the code in pok, checked by checkPok; version 3 carries it in fik, checked
    // by checkFik. Both need a valid dat_prij.
    if (potvrzeni && a.protocol == 4) {
        a.fik = attribute(potvrzeni, "pok");
        if (!checkPok(a.fik).empty())
            return malformed(a, "potvrzení nese chybný POK \"" + a.fik + "\"");
        if (!checkDateTime(a.receivedAt, "dat_prij").empty())
            return malformed(a, "potvrzení nemá platné datum přijetí (dat_prij)");
        a.kind = Answer::Kind::Confirmation;
    } else if (potvrzeni) {
        a.fik = attribute(potvrzeni, "fik");
        if (!checkFik(a.fik).empty())
            return malformed(a, "potvrzení nese chybný FIK \"" + a.fik + "\"");
        if (!checkDateTime(a.receivedAt, "dat_prij").empty())
            return malformed(a, "potvrzení nemá platné datum přijetí (dat_prij)");
        a.kind = Answer::Kind::Confirmation;
    } else {
        // The code must parse. A 0 is kept, and evaluateAnswer labels it as the verification-mode
        // code.
        if (!parseInt(attribute(chyba, "kod"), a.errorCode))
            return malformed(a, "chyba bez platného kódu");
        a.errorText = trim(textContent(chyba));
        a.kind = Answer::Kind::Error;
    }
    return a;
}

// Each check returns as soon as it fails, so the outcome's error holds at most one refusal line.
// The fik field is filled only at the end of the confirmation branch.
AnswerOutcome evaluateAnswer(const Answer& a, const AnswerAnchors& anchors, const std::string* expectedUuid,
                             const std::string* expectedBkp, bool productionAddress)
{
    AnswerOutcome out;
    out.protocol = a.protocol;
    out.test = a.test;
    const std::string codeName = a.protocol == 4 ? "POK" : "FIK";
    // Joins lines with "\n", so the first line has no leading newline.
    auto addLine = [&](const std::string& line) {
        if (!out.error.empty())
            out.error += "\n";
        out.error += line;
    };
    switch (a.kind) {
    case Answer::Kind::Malformed:
        addLine("Chybná odpověď serveru EET: " + a.problem);
        return out;
    case Answer::Kind::Error:
        // A service error whose signature is Invalid is reported as forged and its code is not
        // shown; a Missing signature still shows the code.
        if (a.signature == SignatureState::Invalid) {
            addLine("Odpověď serveru EET je podvržená nebo poškozená: " + a.signatureProblem);
            return out;
        }
        if (a.errorCode == 0)
            addLine("Kód 0 (ověřovací režim): " + a.errorText);
        else
            addLine("Chyba " + std::to_string(a.errorCode) + ": " + a.errorText);
        break;
    case Answer::Kind::Confirmation:
        // Anything but Valid is refused, including the Missing state every bare answer gets.
        if (a.signature != SignatureState::Valid) {
            addLine("Odpověď serveru EET je podvržená nebo poškozená: " + a.signatureProblem + " – " +
                    codeName + " nepřijat");
            return out;
        }
        // Trust is judged at the answer's dat_prij, not at the current time.
        if (SignerTrust trust = checkAnswerSigner(a.signer.get(), a.receivedAt, anchors); !trust.trusted) {
            addLine(kUntrustedSignerText + trust.reason + " – " + codeName + " nepřijat");
            return out;
        }
        // A null expectedUuid or expectedBkp skips that comparison.
        if (expectedUuid && a.uuid != *expectedUuid) {
            addLine("Odpověď serveru EET nepatří k odeslané zprávě (uuid_zpravy \"" + a.uuid + "\") – " +
                    codeName + " nepřijat");
            return out;
        }
        if (expectedBkp && a.bkp != *expectedBkp) {
            addLine("Odpověď serveru EET nesouhlasí s odeslaným BKP – FIK nepřijat");
            return out;
        }
        // Only a production confirmation records a sale. A test answer from an address taken as
        // production (a forgery, or a service that is not what its address says) leaves the
        // sale unsent, to be sent again.
        if (productionAddress && a.test) {
            addLine("Odpověď na produkční adresu služby EET je označena jako testovací (test=\"true\", " +
                    codeName + " " + a.fik + "): tržba nebyla zaevidována – " + codeName + " nepřijat");
            return out;
        }
        out.fik = a.fik;
        out.receivedAt = a.receivedAt;
        break;
    }
    // Warnings are added after a service error or an accepted confirmation; every early return
    // above skips them.
    for (const auto& [code, text] : a.warnings)
        addLine("Varování " + std::to_string(code) + ": " + text);
    return out;
}

} // namespace eet
