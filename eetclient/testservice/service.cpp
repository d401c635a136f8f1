/*
 * Imitates the EET registration service for both interfaces. readEnvelope checks size, encoding,
 * XML and the single Trzba; then handle (version 3) or handleV4 (interface 4) checks structure and
 * attribute formats, verifies the WS-Security signature and the signer's certificate, and answers.
 * Each failing step ends the request with its error code in an unsigned answer from errorAnswer,
 * so the order of the checks decides which code a client sees. Messages that pass get warnings
 * where due, then either a verification answer or a signed confirmation with a random FIK or POK.
 * The constructor fixes the signing certificate once, and answerCaPem exports what clients must
 * trust.
 */
#include "service.h"

#include "eetclient/error.h"
#include "eetclient/formats.h"
#include "eetclient/wssecurity.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace eet::testservice
{

namespace
{

// Codes 1, 8 and any other code not listed fall to the generic technical-error text.
const char* errorText(int code)
{
    switch (code) {
    case -1:
        return "Docasna technicka chyba zpracovani - odeslete prosim datovou zpravu pozdeji";
    case 0:
        return "Datovou zpravu evidovane trzby v overovacim modu se podarilo zpracovat";
    case 2:
        return "Kodovani XML neni platne";
    case 3:
        return "XML zprava nevyhovela kontrole XML schematu";
    case 4:
        return "Neplatny podpis SOAP zpravy";
    case 5:
        return "Neplatny kontrolni bezpecnostni kod poplatnika (BKP)";
    case 7:
        return "Datova zprava je prilis velka";
    case 6:
        return "EIC poplatnika ma chybnou strukturu";
    default:
        return "Datova zprava nebyla zpracovana kvuli technicke chybe nebo chybe dat";
    }
}

// Used with code 5 when the PKP signature fails, so the PKP and BKP failures share code 5 and
// differ only in text.
const char* kPkpText = "Neplatny podpisovy kod poplatnika (PKP)";
// Warning 1 of version 3; the message is still verified or confirmed when it is added.
const char* kWarningDic = "DIC poplatnika v datove zprave se neshoduje s DIC v certifikatu";

// Common start of every answer: XML declaration, SOAP envelope and an empty Header, left open
// inside Body for the caller to close.
std::string envelopeStart()
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<soap:Envelope xmlns:soap=\"") +
           ns::kSoap + "\"><soap:Header/><soap:Body>";
}

// Accepts the four lexical forms of an XML boolean; an empty or any other text is refused, so a
// missing required boolean fails.
bool isBoolean(const std::string& v)
{
    return v == "true" || v == "false" || v == "1" || v == "0";
}
bool isTrue(const std::string& v)
{
    return v == "true" || v == "1";
}

// Only the attributes the schema declares may appear.
bool onlyAttributes(xmlNode* node, const std::set<std::string>& allowed)
{
    // An attribute with any namespace is refused even when its local name is allowed.
    for (xmlAttr* a = node->properties; a; a = a->next)
        if (a->ns || !allowed.count(reinterpret_cast<const char*>(a->name)))
            return false;
    return true;
}

// Text, comments and other non-element nodes are skipped, so whitespace between elements does not
// count toward the exact child counts the checks require.
std::vector<xmlNode*> elementChildren(xmlNode* node)
{
    std::vector<xmlNode*> out;
    for (xmlNode* c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            out.push_back(c);
    return out;
}

bool named(xmlNode* n, const char* name)
{
    // True only for that local name in the version 3 EET namespace; an element without a namespace
    // never matches.
    return std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0 && n->ns &&
           std::strcmp(reinterpret_cast<const char*>(n->ns->href), ns::kEet) == 0;
}

// Optional amount attributes of version 3 Data; onlyAttributes allows them, and each one present
// must pass checkAmount.
const std::vector<std::string> kAmountAttributes = {"zakl_nepodl_dph",
                                                    "zakl_dan1",
                                                    "dan1",
                                                    "zakl_dan2",
                                                    "dan2",
                                                    "zakl_dan3",
                                                    "dan3",
                                                    "cest_sluz",
                                                    "pouzit_zboz1",
                                                    "pouzit_zboz2",
                                                    "pouzit_zboz3",
                                                    "urceno_cerp_zuct",
                                                    "cerp_zuct"};

// Hashes the raw PKP bytes, then cuts the hex digest into groups of eight joined by dashes; a
// 40-digit SHA-1 hex gives five groups, "aaaaaaaa-bbbbbbbb-cccccccc-dddddddd-eeeeeeee".
std::string bkpOf(const std::vector<unsigned char>& pkp)
{
    std::string hex = sha1Hex(pkp.data(), pkp.size());
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 8)
        out += (i ? "-" : "") + hex.substr(i, 8);
    return out;
}

// Only a to f are raised, the only letters a hex digest holds; digits and dashes stay, so the
// received BKP is compared in one letter case however the client wrote it.
std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Validity (with --require-valid) and, with --ca, the chain of the taxpayer's certificate.
bool signerAccepted(const Options& options, X509* cert)
{
    // Without --require-valid, a certificate outside its validity period passes here, and the
    // chain check below ignores time as well.
    if (options.requireValidity && (X509_cmp_current_time(X509_get0_notBefore(cert)) > 0 ||
                                    X509_cmp_current_time(X509_get0_notAfter(cert)) < 0))
        return false;
    if (options.caFile.empty())
        return true;
    // The CA file is read again on every request; if none of its certificates could be added,
    // trusted stays false and the signer is refused.
    X509_STORE* store = X509_STORE_new();
    bool trusted = false;
    for (X509* ca : readCertificates(options.caFile)) {
        trusted = X509_STORE_add_cert(store, ca) == 1 || trusted;
        X509_free(ca);
    }
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    if (trusted && X509_STORE_CTX_init(ctx, store, cert, nullptr) == 1) {
        // Intermediate CAs may be given as anchors; the playground CA marks an extension
        // critical that OpenSSL does not know, which a test service need not insist on.
        unsigned long flags = X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_IGNORE_CRITICAL;
        if (!options.requireValidity)
            flags |= X509_V_FLAG_NO_CHECK_TIME;
        X509_STORE_CTX_set_flags(ctx, flags);
        // Only a complete verification counts; a failed init leaves trusted false through the else
        // branch.
        trusted = X509_verify_cert(ctx) == 1;
    } else
        trusted = false;
    X509_STORE_CTX_free(ctx);
    X509_STORE_free(store);
    opensslErrors();
    return trusted;
}

bool namedIn(xmlNode* n, const char* name, const char* nsHref)
{
    return std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0 && n->ns &&
           std::strcmp(reinterpret_cast<const char*>(n->ns->href), nsHref) == 0;
}

// Seconds since the epoch of a message time "yyyy-mm-ddThh:mm:ss" + "Z" or "±hh:mm".
std::optional<std::time_t> epochOf(const std::string& v)
{
    // Only texts checkDateTime accepts are parsed, so the fixed positions below hold: date at 0,
    // time at 11, offset sign at 19.
    if (!checkDateTime(v, "").empty())
        return std::nullopt;
    struct tm tm {
    };
    tm.tm_year = std::atoi(v.substr(0, 4).c_str()) - 1900;
    tm.tm_mon = std::atoi(v.substr(5, 2).c_str()) - 1;
    tm.tm_mday = std::atoi(v.substr(8, 2).c_str());
    tm.tm_hour = std::atoi(v.substr(11, 2).c_str());
    tm.tm_min = std::atoi(v.substr(14, 2).c_str());
    tm.tm_sec = std::atoi(v.substr(17, 2).c_str());
    // timegm reads the fields as UTC and the offset is removed afterwards: "...T00:00:00+02:00"
    // has size 25 and offset 7200, so t moves back two hours; a text ending in "Z" has size 20 and
    // stays as is.
    std::time_t t = timegm(&tm);
    if (v.size() == 25) {
        long offset = std::atol(v.substr(20, 2).c_str()) * 3600 + std::atol(v.substr(23, 2).c_str()) * 60;
        t -= v[19] == '-' ? -offset : offset;
    }
    return t;
}

// Indexed by warning code; entries 0 and 3 are null, and handleV4 only warns with 1, 4, 5, 6 and
// 7.
const char* kWarningV4[] = {
    nullptr,
    "EIC poplatnika v datove zprave se neshoduje s EIC v certifikatu",
    "Chybny format EIC poverujiciho poplatnika",
    nullptr,
    "Datum a cas uskutecneni trzby je novejsi nez datum a cas prijeti zpravy",
    "Datum a cas uskutecneni trzby je vyrazne v minulosti",
    "id_jednotky neodpovida formatem pridelenemu c. evidencni jednotky",
    "EIC poverujiciho se shoduje s EIC poplatnika",
};

// First moment the playground of interface 4 records: 1 July 2026, 0:00 Czech summer time.
constexpr std::time_t kPlaygroundV4Start = 1782856800; // 2026-06-30T22:00:00Z

// What both interfaces check before reading the sale, in the service's order: size (7),
// encoding (2), well-formed XML (3), exactly one Trzba of the interface's namespace in the Body (3).
struct Envelope {
    // Owns the parsed tree; trzba points into it and is usable only while doc lives, and error 0
    // means every check passed.
    XmlDocPtr doc;
    xmlNode* trzba = nullptr;
    int error = 0;
};

// Returns at the first failing check, so a message that is both too large and not UTF-8 gets 7;
// size is tested on the raw bytes before any parsing.
Envelope readEnvelope(const std::string& request, const char* trzbaNamespace)
{
    Envelope e;
    if (request.size() > kMaxMessageSize) {
        e.error = 7;
        return e;
    }
    if (!isValidUtf8(request)) {
        e.error = 2;
        return e;
    }
    e.doc = parseXml(request);
    if (!e.doc) {
        e.error = 3;
        return e;
    }
    // A document that declares another encoding gets 2 even though it parsed; a document without a
    // declaration passes.
    if (e.doc->encoding && strcasecmp(reinterpret_cast<const char*>(e.doc->encoding), "UTF-8") != 0) {
        e.error = 2;
        return e;
    }
    xmlNode* body = soapBody(e.doc.get());
    e.trzba = body ? childElement(body, "Trzba", trzbaNamespace) : nullptr;
    // The Body must hold exactly one element, the Trzba; a second element beside it, or a Trzba in
    // the other interface's namespace, gives 3.
    if (!e.trzba || elementChildren(body).size() != 1) {
        e.trzba = nullptr;
        e.error = 3;
    }
    return e;
}

} // namespace

Service::Service(Options options) : m_options(std::move(options))
{
    // Without a given signer it makes a CA and a signing certificate issued by that CA; m_signerCa
    // stays empty when a signer was given, which answerCaPem relies on.
    if (!m_options.signer) {
        auto name = [](const char* cn) {
            X509_NAME* n = X509_NAME_new();
            X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn), -1,
                                       -1, 0);
            X509_NAME_add_entry_by_txt(
                n, "O", MBSTRING_UTF8,
                reinterpret_cast<const unsigned char*>("Vornix - místní testovací služba EET"), -1, -1, 0);
            return std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)>(n, X509_NAME_free);
        };
        m_signerCa = Certificate::generate(name("EET test service CA").get(), 3650, nullptr, true);
        m_options.signer =
            Certificate::generate(name("EET test service").get(), 3650, m_signerCa.get(), false);
    }
}

std::string Service::answerCaPem() const
{
    // The generated CA when there is one, otherwise the signer's own certificate, which clients
    // must then trust directly.
    return m_signerCa ? m_signerCa->pem() : m_options.signer->pem();
}

// Builds an unsigned answer carrying the code; the uuid is echoed only when checkUuid accepts it,
// an empty text selects errorText(code), warnings follow the Chyba element and protocol 4 switches
// to the interface 4 namespace.
std::string Service::errorAnswer(const std::string& uuid, int code, const std::string& warningsXml,
                                 const std::string& text, int protocol)
{
    std::string out = envelopeStart();
    out += "<eet:Odpoved xmlns:eet=\"";
    out += protocol == 4 ? ns::kEet4 : ns::kEet;
    out += "\"><eet:Hlavicka";
    if (checkUuid(uuid).empty())
        out += " uuid_zpravy=\"" + uuid + "\"";
    out += " dat_odmit=\"" + localDateTime(std::time(nullptr)) + "\"/><eet:Chyba kod=\"" +
           std::to_string(code) + "\" test=\"true\">" + (text.empty() ? std::string(errorText(code)) : text) +
           "</eet:Chyba>" + warningsXml + "</eet:Odpoved></soap:Body></soap:Envelope>";
    return out;
}

// Version 3 order: envelope, structure and formats (3), signature and signer (4), PKP and BKP (5),
// then warnings and either a verification answer or a signed confirmation; each step returns at
// its first failure.
Result Service::handle(const std::string& request) const
{
    Result r;
    // Returns a copy of r so callers can write return fail(...); r.uuid holds whatever has been
    // read so far and is empty before the header is read.
    auto fail = [&](int code, const std::string& text = {}) {
        r.code = code;
        r.answer = errorAnswer(r.uuid, code, {}, text);
        return r;
    };
    Envelope envelope = readEnvelope(request, ns::kEet);
    if (envelope.error)
        return fail(envelope.error);
    xmlNode* trzba = envelope.trzba;
    std::vector<xmlNode*> parts = elementChildren(trzba);
    // Exactly three children in this order; any extra or reordered element gives 3.
    if (parts.size() != 3 || !named(parts[0], "Hlavicka") || !named(parts[1], "Data") ||
        !named(parts[2], "KontrolniKody"))
        return fail(3);
    xmlNode* hlavicka = parts[0];
    xmlNode* data = parts[1];
    xmlNode* kody = parts[2];

    // Formats, as the schema of interface version 3 gives them.
    r.uuid = attribute(hlavicka, "uuid_zpravy");
    if (!checkUuid(r.uuid).empty()) {
        // Cleared so the error answer carries no uuid.
        r.uuid.clear();
        return fail(3);
    }
    const std::string prvni = attribute(hlavicka, "prvni_zaslani");
    const std::string overeni = attribute(hlavicka, "overeni");
    // prvni_zaslani is effectively required because isBoolean refuses an empty value; overeni is
    // checked only when present.
    if (!onlyAttributes(hlavicka, {"uuid_zpravy", "dat_odesl", "prvni_zaslani", "overeni"}) ||
        !checkDateTime(attribute(hlavicka, "dat_odesl"), "dat_odesl").empty() || !isBoolean(prvni) ||
        (hasAttribute(hlavicka, "overeni") && !isBoolean(overeni)))
        return fail(3);

    std::set<std::string> dataAttributes = {"dic_popl",  "dic_poverujiciho", "id_provoz",  "id_pokl",
                                            "porad_cis", "dat_trzby",        "celk_trzba", "rezim"};
    dataAttributes.insert(kAmountAttributes.begin(), kAmountAttributes.end());
    const std::string dic = attribute(data, "dic_popl");
    const std::string provoz = attribute(data, "id_provoz");
    const std::string pokl = attribute(data, "id_pokl");
    const std::string porad = attribute(data, "porad_cis");
    const std::string datTrzby = attribute(data, "dat_trzby");
    const std::string celk = attribute(data, "celk_trzba");
    // The required values must pass their checks; dic_poverujiciho and the amounts in
    // kAmountAttributes are checked only when present.
    if (!onlyAttributes(data, dataAttributes) || !checkDic(dic).empty() || !checkIdProvoz(provoz).empty() ||
        !checkIdPokl(pokl).empty() || !checkPoradCis(porad).empty() || !checkDateTime(datTrzby, "").empty() ||
        !checkAmount(celk, "celk_trzba").empty() || !checkRezim(attribute(data, "rezim")).empty() ||
        (hasAttribute(data, "dic_poverujiciho") && !checkDic(attribute(data, "dic_poverujiciho")).empty()))
        return fail(3);
    for (const std::string& name : kAmountAttributes)
        if (hasAttribute(data, name.c_str()) && !checkAmount(attribute(data, name.c_str()), name).empty())
            return fail(3);

    std::vector<xmlNode*> codes = elementChildren(kody);
    if (codes.size() != 2 || !named(codes[0], "pkp") || !named(codes[1], "bkp"))
        return fail(3);
    xmlNode* pkpNode = codes[0];
    xmlNode* bkpNode = codes[1];
    // The algorithm attributes must have exactly these values; below, the PKP must decode to 256
    // bytes, the size of an RSA-2048 signature.
    if (attribute(pkpNode, "digest") != "SHA256" || attribute(pkpNode, "cipher") != "RSA2048" ||
        attribute(pkpNode, "encoding") != "base64" || attribute(bkpNode, "digest") != "SHA1" ||
        attribute(bkpNode, "encoding") != "base16")
        return fail(3);
    const std::vector<unsigned char> pkp = base64Decode(textContent(pkpNode));
    const std::string bkp = trim(textContent(bkpNode));
    if (pkp.size() != 256 || !checkBkp(bkp).empty())
        return fail(3);

    // WS-Security: the body must be signed with the certificate the message carries.
    SignatureCheck sig = verifyEnvelope(envelope.doc.get());
    if (sig.state != SignatureState::Valid)
        return fail(4);
    // Owned by sig, so cert stays valid only while sig is in scope.
    X509* cert = sig.signer.get();
    if (m_options.requireValidity && (X509_cmp_current_time(X509_get0_notBefore(cert)) > 0 ||
                                      X509_cmp_current_time(X509_get0_notAfter(cert)) < 0))
        return fail(4);
    if (!signerAccepted(m_options, cert))
        return fail(4);

    // PKP is the taxpayer's signature of the six values; BKP its SHA-1.
    const std::string plain = dic + "|" + provoz + "|" + pokl + "|" + porad + "|" + datTrzby + "|" + celk;
    if (!verifySha256(cert, plain, pkp))
        return fail(5, kPkpText);
    // Checked after PKP; a valid PKP with a wrong BKP still gets 5, but with the generic text.
    if (upper(bkp) != bkpOf(pkp))
        return fail(5);

    std::string warnings;
    if (certificateInfo(cert).dic != dic)
        warnings += std::string("<eet:Varovani kod_varov=\"1\">") + kWarningDic + "</eet:Varovani>";

    // In verification mode the answer is code 0 with any warnings, unsigned and without a FIK, and
    // confirmed stays false.
    if (isTrue(overeni)) {
        r.code = 0;
        r.answer = errorAnswer(r.uuid, 0, warnings);
        return r;
    }

    // Only this path signs and sets confirmed, which main's bad-signature fault depends on.
    r.fik = randomUuid() + "-" + randomHex(1);
    std::string odpoved = std::string("<eet:Odpoved xmlns:eet=\"") + ns::kEet +
                          "\"><eet:Hlavicka uuid_zpravy=\"" + r.uuid + "\" bkp=\"" + bkp + "\" dat_prij=\"" +
                          localDateTime(std::time(nullptr)) + "\"/><eet:Potvrzeni fik=\"" + r.fik +
                          "\" test=\"true\"/>" + warnings + "</eet:Odpoved>";
    r.answer = signEnvelope(odpoved, *m_options.signer);
    r.confirmed = true;
    r.code = 0;
    return r;
}

// Interface 4 order: envelope, structure and formats (3), signature and signer (4), EIČ structure
// (6), then warnings that never reject, and either a verification answer or a signed confirmation
// with a POK.
Result Service::handleV4(const std::string& request) const
{
    Result r;
    auto fail = [&](int code) {
        r.code = code;
        r.answer = errorAnswer(r.uuid, code, {}, {}, 4);
        return r;
    };
    Envelope envelope = readEnvelope(request, ns::kEet4);
    if (envelope.error)
        return fail(envelope.error);
    xmlNode* trzba = envelope.trzba;
    std::vector<xmlNode*> parts = elementChildren(trzba);
    // Exactly Hlavicka and Data in the interface 4 namespace, each carrying only attributes.
    if (parts.size() != 2 || !namedIn(parts[0], "Hlavicka", ns::kEet4) ||
        !namedIn(parts[1], "Data", ns::kEet4) || !elementChildren(parts[0]).empty() ||
        !elementChildren(parts[1]).empty())
        return fail(3);
    xmlNode* hlavicka = parts[0];
    xmlNode* data = parts[1];

    // Formats as the schema of interface 4.1 gives them; the structure of eic_popl is checked
    // after the signature and answered with its own code.
    r.uuid = attribute(hlavicka, "uuid_zpravy");
    if (!checkUuid(r.uuid).empty()) {
        r.uuid.clear();
        return fail(3);
    }
    const std::string prvni = attribute(hlavicka, "prvni_zaslani");
    const std::string overeni = attribute(hlavicka, "overeni");
    if (!onlyAttributes(hlavicka, {"uuid_zpravy", "dat_odesl", "prvni_zaslani", "overeni"}) ||
        !checkDateTime(attribute(hlavicka, "dat_odesl"), "dat_odesl").empty() || !isBoolean(prvni) ||
        (hasAttribute(hlavicka, "overeni") && !isBoolean(overeni)))
        return fail(3);

    const std::string eic = attribute(data, "eic_popl");
    const std::string poverujici = attribute(data, "eic_poverujiciho");
    const std::string jednotka = attribute(data, "id_jednotky");
    const std::string datTrzby = attribute(data, "dat_trzby");
    // eic_popl must be present, but its shape is tested only after the signature; eic_poverujiciho
    // and povereni_vice_popl are checked only when present.
    if (!onlyAttributes(data, {"eic_popl", "eic_poverujiciho", "povereni_vice_popl", "id_jednotky", "id_pokl",
                               "porad_cis", "dat_trzby", "celk_trzba", "urceno_cerp_zuct", "cerp_zuct"}) ||
        !hasAttribute(data, "eic_popl") || !checkIdJednotky(jednotka).empty() ||
        !checkIdPokl(attribute(data, "id_pokl")).empty() ||
        !checkPoradCis(attribute(data, "porad_cis")).empty() || !checkDateTime(datTrzby, "").empty() ||
        !checkAmount(attribute(data, "celk_trzba"), "").empty() ||
        (hasAttribute(data, "eic_poverujiciho") && !checkEic(poverujici).empty()) ||
        (hasAttribute(data, "povereni_vice_popl") && !isBoolean(attribute(data, "povereni_vice_popl"))))
        return fail(3);
    for (const char* name : {"urceno_cerp_zuct", "cerp_zuct"})
        if (hasAttribute(data, name) && !checkAmount(attribute(data, name), name).empty())
            return fail(3);

    SignatureCheck sig = verifyEnvelope(envelope.doc.get());
    if (sig.state != SignatureState::Valid)
        return fail(4);
    X509* cert = sig.signer.get();
    if (!signerAccepted(m_options, cert))
        return fail(4);
    // A correctly signed message with a malformed EIČ gets 6 rather than 3, because this test
    // follows the signature.
    if (!checkEic(eic).empty())
        return fail(6);

    std::string warnings;
    auto warn = [&](int code) {
        warnings +=
            "<v4:Varovani kod_varov=\"" + std::to_string(code) + "\">" + kWarningV4[code] + "</v4:Varovani>";
    };
    const std::time_t now = std::time(nullptr);
    // datTrzby has passed checkDateTime, so epochOf yields a value; now is only a fallback.
    const std::time_t sale = epochOf(datTrzby).value_or(now);
    if (certificateInfo(cert).dic != eic)
        warn(1);
    // More than two hours ahead of the service clock gives warning 4.
    if (sale > now + 2 * 3600)
        warn(4);
    // Older than 730 days or before the playground start gives warning 5; when both hold it is
    // still added once.
    if (sale < now - 730L * 24 * 3600 || sale < kPlaygroundV4Start)
        warn(5);
    // jednotka is non-empty because checkIdJednotky accepted it. Warning 6 unless it has at least
    // two digits and ends in 1 to 4: "303" passes, "305" and "7" warn.
    const char last = jednotka.back();
    if (jednotka.size() < 2 || last < '1' || last > '4')
        warn(6);
    // Warning 7 only when eic_poverujiciho is present and equals eic_popl.
    if (!poverujici.empty() && poverujici == eic)
        warn(7);

    const std::string uuidAttr = " uuid_zpravy=\"" + r.uuid + "\"";
    if (isTrue(overeni)) {
        r.code = 0;
        // Built inline with the v4 prefix instead of through errorAnswer; the uuid attribute is
        // always present because it passed checkUuid.
        r.answer = envelopeStart() + "<v4:Odpoved xmlns:v4=\"" + ns::kEet4 + "\"><v4:Hlavicka" + uuidAttr +
                   " dat_odmit=\"" + localDateTime(now) + "\"/><v4:Chyba kod=\"0\" test=\"true\">" +
                   errorText(0) + "</v4:Chyba>" + warnings + "</v4:Odpoved></soap:Body></soap:Envelope>";
        return r;
    }

    // The POK is a random UUID with the fixed suffix "-ff"; main's bad-signature fault searches
    // the answer for this value.
    r.fik = randomUuid() + "-ff";
    std::string odpoved = "<v4:Odpoved><v4:Hlavicka" + uuidAttr + " dat_prij=\"" + localDateTime(now) +
                          "\"/><v4:Potvrzeni pok=\"" + r.fik + "\" test=\"true\"/>" + warnings +
                          "</v4:Odpoved>";
    r.answer = signEnvelopeV4(odpoved, *m_options.signer);
    r.confirmed = true;
    r.code = 0;
    return r;
}

} // namespace eet::testservice
