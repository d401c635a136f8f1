/*
 * Implements the EET client: building, signing and sending one sale message and reading the
 * answer. The setters only store raw text. Prepare validates everything, loads the certificate,
 * builds the body (for version 3 also computing PKP and BKP), signs the envelope and stores the
 * results only at the end. Send reads the URL and answer anchors first, then calls Prepare and
 * sendWith; SendPrepared sends a message left by an earlier Prepare. sendWith posts the XML and
 * checks the answer against the stored uuid and, under version 3, the BKP. Local problems set
 * m_error and throw Chyba, while a transport or service failure returns false with m_error set.
 */
#include "eetclient/eetclient.h"

#include "eetclient/answer.h"
#include "eetclient/formats.h"
#include "eetclient/transport.h"
#include "eetclient/wssecurity.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <ctime>
#include <optional>

namespace eet
{

namespace
{

// sha1Hex gives 40 upper-case hex digits; they are cut into five groups of 8 joined by hyphens.
// For example, "AAAAAAAABBBBBBBB…" becomes "AAAAAAAA-BBBBBBBB-…".
std::string bkpFromSignature(const std::vector<unsigned char>& signature)
{
    std::string hex = sha1Hex(signature.data(), signature.size());
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 8) {
        if (i)
            out += '-';
        out += hex.substr(i, 8);
    }
    return out;
}

// Under version 4 a time given in UTC with "Z" is sent with "Z", as the service's own samples
// write it; the normalised form would be "+00:00", the same instant.
std::optional<std::string> keepUtcMark(const std::string& given, std::optional<std::string> normalized)
{
    // The given text is trimmed, so a trailing space after "Z" still counts. The replacement
    // happens only when normalisation succeeded and ended in "+00:00". For example, "…T10:00:00Z",
    // normalised to "…T10:00:00+00:00", becomes "…T10:00:00Z" again. An empty optional passes
    // through unchanged, so the caller's check still fails.
    const std::string t = trim(given);
    const std::string utc = "+00:00";
    if (normalized && !t.empty() && t.back() == 'Z' && normalized->size() > utc.size() &&
        normalized->compare(normalized->size() - utc.size(), utc.size(), utc) == 0)
        normalized->replace(normalized->size() - utc.size(), utc.size(), "Z");
    return normalized;
}

// Appends name="value" with a leading space. Only the value is XML-escaped, because names are
// always literals or kParams entries.
void attr(std::string& out, const char* name, const std::string& value)
{
    out += ' ';
    out += name;
    out += "=\"";
    out += xmlEscape(value);
    out += '"';
}

} // namespace

Klient::Klient()
{
    initialiseLibraries();
}
Klient::~Klient() = default;

void Klient::SetURL(const std::string& url)
{
    m_url = trim(url);
}
// 0 means the version is derived from the URL. Any other value outside 3 and 4 returns 1 and
// leaves the setting unchanged.
int Klient::SetProtocol(int version)
{
    if (version != 0 && version != 3 && version != 4)
        return 1;
    m_protocol = version;
    return 0;
}
void Klient::EICPoverujiciho(const std::string& eic)
{
    m_poverujici = eic;
}
void Klient::PovereniVicePopl(bool several)
{
    m_vicePopl = several;
}
void Klient::SetTimeout(int milliseconds)
{
    m_timeout = milliseconds <= 0 ? 2000 : milliseconds;
}
void Klient::DIC(const std::string& dic)
{
    m_dic = dic;
}
void Klient::CertHeslo(const std::string& password)
{
    m_password = password;
}
void Klient::CertSb(const std::string& path)
{
    m_certPath = path;
}
void Klient::SetMode(int mode)
{
    m_mode = mode;
}
void Klient::SetVerification(bool verification)
{
    m_verification = verification;
}
void Klient::IDProvoz(const std::string& premises)
{
    m_premises = premises;
}
void Klient::IDPokl(const std::string& registerId)
{
    m_register = registerId;
}
void Klient::SetSwitch(bool strict)
{
    m_strict = strict;
}
void Klient::SetCAFile(const std::string& path)
{
    m_caFile = path;
}
void Klient::SetAnswerCAFile(const std::string& path)
{
    m_answerCaFile = path;
}
void Klient::SetUUID(const std::string& uuid)
{
    m_fixedUuid = uuid;
}

// Looks the name up in the first element of each kParams pair. The value is stored without a
// check; it is validated and normalised in Prepare. An unknown name returns 1.
int Klient::SetParam(const std::string& name, const std::string& value)
{
    for (std::size_t i = 0; i < kParams.size(); ++i) {
        if (name == kParams[i].first) {
            m_params[i] = value;
            return 0;
        }
    }
    return 1;
}

// Called at the start of Prepare and Send, so a call that fails never shows codes from an earlier
// call. m_cert is kept.
void Klient::clearResults()
{
    m_uuid.clear();
    m_fik.clear();
    m_pkp.clear();
    m_pkpPlain.clear();
    m_bkp.clear();
    m_xml.clear();
    m_receivedAt.clear();
    m_error.clear();
    m_usedProtocol = 0;
    m_test = false;
    m_transactionId.clear();
    m_messageLeft = false;
}

// An explicit version wins. Without one, a client with no URL builds version 3; otherwise
// protocolForUrl decides.
int Klient::effectiveProtocol() const
{
    if (m_protocol != 0)
        return m_protocol;
    return m_url.empty() ? 3 : protocolForUrl(m_url);
}

void Klient::Prepare(bool firstSending, const std::string& receiptNumber, const std::string& saleTime,
                     const std::string& sendTime, const std::string& total)
{
    clearResults();
    // Stores the text and throws, so each check below stops Prepare at the first problem, with the
    // results still cleared.
    auto fail = [&](const std::string& text) {
        m_error = text;
        throw Chyba(text);
    };
    const int protocol = effectiveProtocol();
    const bool v4 = protocol == 4;

    const std::string dic = trim(m_dic);
    // Under version 4 the --dic value is an EIČ and is checked as one.
    if (auto e = v4 ? checkEic(dic) : checkDic(dic); !e.empty())
        fail(e);
    const std::string poverujici = trim(m_poverujici);
    if (!poverujici.empty())
        if (auto e = v4 ? checkEic(poverujici, "eic_poverujiciho") : checkDic(poverujici, "dic_poverujiciho");
            !e.empty())
            fail(e);
    if (m_vicePopl && !v4)
        fail("Pověření více poplatníků (povereni_vice_popl) zná jen rozhraní EET 2.0 (v4)");
    auto premises = v4 ? normalizeIdJednotky(m_premises) : normalizeIdProvoz(m_premises);
    // The check function is called only to produce the message text for a value that failed
    // normalisation.
    if (!premises)
        fail(v4 ? checkIdJednotky(m_premises) : checkIdProvoz(m_premises));
    if (auto e = checkIdPokl(m_register); !e.empty())
        fail(e);
    if (auto e = checkPoradCis(receiptNumber); !e.empty())
        fail(e);
    auto sale = v4 ? keepUtcMark(saleTime, normalizeDateTime(saleTime)) : normalizeDateTime(saleTime);
    if (!sale)
        fail("Chybné datum a čas tržby (dat_trzby): \"" + saleTime + "\" (očekává se rrrr-mm-ddThh:mm:ss)");
    // Without a send time, the local time at this call is used.
    auto sent = sendTime.empty() ? std::optional(localDateTime(std::time(nullptr)))
                : v4             ? keepUtcMark(sendTime, normalizeDateTime(sendTime))
                                 : normalizeDateTime(sendTime);
    if (!sent)
        fail("Chybné datum a čas odeslání (dat_odesl): \"" + sendTime +
             "\" (očekává se rrrr-mm-ddThh:mm:ss)");
    auto totalText = normalizeAmount(total);
    if (!totalText)
        fail(checkAmount(total, "celk_trzba"));
    // Indexed like kParams. An empty slot leaves its attribute out of the message.
    std::array<std::string, 13> amounts;
    for (std::size_t i = 0; i < kParams.size(); ++i) {
        // Version 4 has no VAT breakdown: only the two drawing/settlement amounts are sent.
        if (v4 && i < kFirstV4Param)
            continue;
        if (trim(m_params[i]).empty())
            continue; // not given: the attribute is left out
        auto v = normalizeAmount(m_params[i]);
        if (!v)
            fail(checkAmount(m_params[i], std::string(kParams[i].first) + " (" + kParams[i].second + ")"));
        // Version 3 leaves zero amounts out; under version 4 a missing amount means "not given",
        // so a given zero is sent as such.
        if (v4 || *v != "0.00")
            amounts[i] = *v;
    }
    // The mode is checked only under version 3, because version 4 sends no rezim attribute.
    if (!v4 && m_mode != 0 && m_mode != 1)
        fail(checkRezim(std::to_string(m_mode)));
    // A fixed uuid is reused for every message until SetUUID is given an empty text; otherwise
    // each Prepare draws a new one.
    std::string uuid = m_fixedUuid.empty() ? randomUuid() : m_fixedUuid;
    if (auto e = checkUuid(uuid); !e.empty())
        fail(e);

    try {
        // m_cert changes only when loading succeeds. The Chyba is passed through fail so that
        // m_error holds its text.
        m_cert = Certificate::load(m_certPath, m_password);
    } catch (const Chyba& e) {
        fail(e.what());
    }
    if (EVP_PKEY_get_bits(m_cert->key()) != 2048)
        fail("Klíč certifikátu musí být RSA o délce 2048 bitů");
    // Under EET 2.0 a differing EIČ is the service's warning 1, not a refusal: a taxpayer whose
    // EIČ changed keeps signing with the old certificate until a new one is issued.
    if (m_strict && !v4) {
        // The subject is read only when it is compared: building its texts is not free.
        const CertificateInfo info = m_cert->info();
        const char* idName = v4 ? "EIČ" : "DIČ";
        if (info.dic != dic)
            fail(std::string(idName) + " v certifikátu (" +
                 (info.dic.empty() ? std::string("žádné") : info.dic) + ") se neshoduje s nastaveným " +
                 idName + " (" + dic + "); tržba nebyla odeslána");
    }

    // plain, pkp and bkp stay empty under version 4, so the stored PKP and BKP are empty for such
    // a message.
    std::string xml, pkp, bkp, plain;
    // Hlavicka has the same attributes under both interfaces.
    auto header = [&](std::string& body) {
        attr(body, "uuid_zpravy", uuid);
        attr(body, "dat_odesl", *sent);
        attr(body, "prvni_zaslani", firstSending ? "true" : "false");
        attr(body, "overeni", m_verification ? "true" : "false");
    };
    if (v4) {
        std::string body;
        body.reserve(768);
        body += "<v4:Trzba><v4:Hlavicka";
        header(body);
        body += "/><v4:Data";
        attr(body, "eic_popl", dic);
        if (!poverujici.empty())
            attr(body, "eic_poverujiciho", poverujici);
        if (m_vicePopl)
            attr(body, "povereni_vice_popl", "true");
        attr(body, "id_jednotky", *premises);
        attr(body, "id_pokl", m_register);
        attr(body, "porad_cis", receiptNumber);
        attr(body, "dat_trzby", *sale);
        attr(body, "celk_trzba", *totalText);
        for (std::size_t i = kFirstV4Param; i < kParams.size(); ++i)
            if (!amounts[i].empty())
                attr(body, kParams[i].second, amounts[i]);
        body += "/></v4:Trzba>";
        xml = signEnvelopeV4(body, *m_cert);
    } else {
        // PKP signs exactly these six values in this order; the service recomputes it.
        plain =
            dic + "|" + *premises + "|" + m_register + "|" + receiptNumber + "|" + *sale + "|" + *totalText;
        std::vector<unsigned char> signature = m_cert->signSha256(plain);
        pkp = base64Encode(signature.data(), signature.size());
        bkp = bkpFromSignature(signature);

        std::string body;
        body.reserve(1536);
        body += "<Trzba xmlns=\"";
        body += ns::kEet;
        body += "\"><Hlavicka";
        header(body);
        body += "/><Data";
        attr(body, "dic_popl", dic);
        if (!poverujici.empty())
            attr(body, "dic_poverujiciho", poverujici);
        attr(body, "id_provoz", *premises);
        attr(body, "id_pokl", m_register);
        attr(body, "porad_cis", receiptNumber);
        attr(body, "dat_trzby", *sale);
        attr(body, "celk_trzba", *totalText);
        for (std::size_t i = 0; i < kParams.size(); ++i)
            if (!amounts[i].empty())
                attr(body, kParams[i].second, amounts[i]);
        // rezim is always sent under version 3, as 0 or 1.
        attr(body, "rezim", std::to_string(m_mode));
        body += "/><KontrolniKody><pkp digest=\"SHA256\" cipher=\"RSA2048\" encoding=\"base64\">";
        body += pkp;
        body += "</pkp><bkp digest=\"SHA1\" encoding=\"base16\">";
        body += bkp;
        body += "</bkp></KontrolniKody></Trzba>";
        xml = signEnvelope(body, *m_cert);
    }
    // The size is checked after signing, because the envelope and signature add to the body. A
    // message over the limit is not stored.
    if (xml.size() > kMaxMessageSize)
        fail("Zpráva pro EET je větší než 12 kB (" + std::to_string(xml.size()) + " bajtů)");

    // Reached only after every check passes, so a failed Prepare leaves m_xml empty and
    // SendPrepared refuses to send.
    m_uuid = uuid;
    m_pkpPlain = plain;
    m_pkp = pkp;
    m_bkp = bkp;
    m_usedProtocol = protocol;
    m_xml = std::move(xml);
}

bool Klient::Send(bool firstSending, const std::string& receiptNumber, const std::string& saleTime,
                  const std::string& sendTime, const std::string& total)
{
    clearResults();
    // Anchors and the URL are read before Prepare, so a refused URL throws before the certificate
    // is decrypted.
    const AnswerAnchors anchors = checkedAnchors();
    Prepare(firstSending, receiptNumber, saleTime, sendTime, total);
    return sendWith(anchors);
}

bool Klient::SendPrepared()
{
    if (m_xml.empty()) {
        m_error = "Zpráva pro EET není připravena (nejprve Prepare)";
        throw Chyba(m_error);
    }
    return sendWith(checkedAnchors());
}

AnswerAnchors Klient::checkedAnchors()
{
    // Read before anything is sent, so a refused URL or an unreadable anchor file stops the
    // call like every other local problem.
    try {
        checkServiceUrl(m_url);
        return AnswerAnchors::forAnswers(m_answerCaFile);
    } catch (const Chyba& e) {
        m_error = e.what();
        throw;
    }
}

bool Klient::sendWith(const AnswerAnchors& anchors)
{
    // An empty CA file setting falls back to the VORNIX_EET_CAFILE environment variable.
    std::string caFile = m_caFile;
    if (caFile.empty())
        if (const char* env = std::getenv("VORNIX_EET_CAFILE"))
            caFile = env;
    HttpResult http = postSoap(m_url, m_xml, m_timeout, caFile, m_usedProtocol);
    m_transactionId = http.transactionId;
    m_messageLeft = http.messageLeft;
    if (!http.ok) {
        m_error = http.error;
        // For an HTTP error whose body is a SOAP Fault, the fault text is added to the transport
        // error.
        if (http.status >= 400 && !http.body.empty()) {
            Answer a = parseAnswer(http.body);
            if (a.kind == Answer::Kind::Malformed && a.problem.rfind("SOAP Fault", 0) == 0)
                m_error += " (" + a.problem + ")";
        }
    } else {
        Answer answer = parseAnswer(http.body);
        // An answer of the other interface version is refused. A malformed answer still goes to
        // evaluateAnswer, which reports it.
        if (answer.kind != Answer::Kind::Malformed && answer.protocol != m_usedProtocol) {
            m_error = "Chybná odpověď serveru EET: odpověď rozhraní verze " +
                      std::to_string(answer.protocol) + " na zprávu verze " + std::to_string(m_usedProtocol);
        } else {
            AnswerOutcome outcome = evaluateAnswer(
                answer, anchors, &m_uuid, m_usedProtocol == 4 ? nullptr : &m_bkp, !isTestServiceUrl(m_url));
            m_fik = outcome.fik;
            m_receivedAt = outcome.receivedAt;
            m_error = outcome.error;
            m_test = outcome.test;
        }
    }
    // Whenever no code came back, whatever the cause, an expired certificate is noted with its end
    // of validity.
    if (m_fik.empty()) {
        const CertificateInfo info = m_cert->info();
        if (info.expired)
            m_error +=
                (m_error.empty() ? "" : "\n") + std::string("Platnost certifikátu skončila ") + info.notAfter;
    }
    return !m_fik.empty();
}

} // namespace eet
