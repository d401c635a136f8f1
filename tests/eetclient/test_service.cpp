/*
 * Posts messages built by the client to a local test service and checks that each tampered variant
 * gets the error code the state service would give. request() takes a Klient through setup and
 * Prepare, keeps the signed envelope, cuts out the Trzba element and loads the same certificate,
 * so a test can edit the body and sign it again. changed() makes one regex substitution and
 * records a failure when nothing matched. post() sends over HTTP and parses the reply. The second
 * test starts services with options that require a CA file, current validity, or both.
 */
#include "support.h"

#include "eetclient/answer.h"
#include "eetclient/eetclient.h"
#include "eetclient/transport.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{

using eettest::TestService;

// A message the client builds, and its Trzba body for re-signing after a change.
struct Request {
    // The full SOAP envelope as the client signed it; the unsigned and encoding cases edit this
    // text directly.
    std::string xml;
    // Runs from the opening <Trzba up to, but not including, </soap:Body>, so signEnvelope can
    // take it after an edit.
    std::string trzba;
    // Loaded from the same file and password the client used, so a body signed again carries the
    // same signer as the original.
    std::shared_ptr<const eet::Certificate> cert;
};

// An empty certPath falls back to the own test certificate for CZ1212121218, whose password is the
// default "eet". Any other file needs its own password passed in, as the demo certificate does
// with "demo".
Request request(const std::string& certPath = {}, const std::string& password = "eet")
{
    eet::Klient k;
    k.DIC("CZ1212121218");
    k.CertSb(certPath.empty() ? eettest::ownCert("CZ1212121218") : certPath);
    k.CertHeslo(password);
    k.IDProvoz("273");
    k.IDPokl("/5546/RO24");
    k.SetParam("T_Zakl_DPH1", "100.00");
    k.Prepare(true, "0/6460/ZQ42", "2024-03-01T10:00:00+01:00", "", "121.00");
    Request r;
    r.xml = k.GetXML();
    auto start = r.xml.find("<Trzba");
    // The length is the distance from <Trzba to </soap:Body>, so the slice ends just before the
    // body closes and keeps any text between </Trzba> and it.
    r.trzba = r.xml.substr(start, r.xml.find("</soap:Body>") - start);
    r.cert = eet::Certificate::load(certPath.empty() ? eettest::ownCert("CZ1212121218") : certPath, password);
    return r;
}

// Only the first match is replaced. EXPECT_NE reports the pattern when nothing matched, so a case
// whose edit did nothing cannot pass by sending the unchanged message.
std::string changed(const std::string& text, const std::string& pattern, const std::string& with)
{
    std::string out =
        std::regex_replace(text, std::regex(pattern), with, std::regex_constants::format_first_only);
    EXPECT_NE(out, text) << pattern;
    return out;
}

eet::Answer post(const TestService& service, const std::string& xml)
{
    // A transport failure is recorded with its error text, but the body is still parsed, so the
    // caller's own checks run and fail as well.
    eet::HttpResult http = eet::postSoap(service.url(), xml, 5000, "");
    EXPECT_TRUE(http.ok) << http.error;
    return eet::parseAnswer(http.body);
}

TEST(Service, ChecksLikeTheStateService)
{
    TestService service;
    Request r = request();
    // Signs an edited Trzba body afresh with the client's certificate. The service then sees a
    // valid signature over changed content and has to reject the content itself.
    auto resign = [&](const std::string& trzba) { return eet::signEnvelope(trzba, *r.cert); };
    // A 13000-character comment after </Trzba> makes the message too large while leaving
    // everything else intact, so the only expected error is code 7.
    std::string oversized = changed(r.xml, "</Trzba>", "</Trzba><!--" + std::string(13000, 'x') + "-->");

    struct Case {
        const char* what;
        std::string xml;
        int code;
    };
    // Editing after signing, or sending with no signature, gives 4. A body signed again whose PKP
    // or BKP no longer fits its values gives 5. Content faults in a body signed again give 3,
    // encoding faults give 2 and the oversized message gives 7.
    const std::vector<Case> cases = {
        {"changed after signing", changed(r.xml, "celk_trzba=\"121.00\"", "celk_trzba=\"122.00\""), 4},
        {"unsigned",
         "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
         "<soap:Body>" +
             r.trzba + "</soap:Body></soap:Envelope>",
         4},
        {"PKP of other values", resign(changed(r.trzba, "celk_trzba=\"121.00\"", "celk_trzba=\"122.00\"")),
         5},
        {"BKP of another PKP",
         resign(
             changed(r.trzba, ">[0-9A-F-]{44}</bkp>", ">00000000-00000000-00000000-00000000-00000000</bkp>")),
         5},
        {"bad DIČ", resign(changed(r.trzba, "dic_popl=\"CZ1212121218\"", "dic_popl=\"CZ12\"")), 3},
        {"negative zero", resign(changed(r.trzba, "zakl_dan1=\"100.00\"", "zakl_dan1=\"-0.00\"")), 3},
        {"unknown attribute", resign(changed(r.trzba, "rezim=", "sleva=\"1.00\" rezim=")), 3},
        {"missing bkp", resign(changed(r.trzba, "<bkp[^<]*</bkp>", "")), 3},
        {"not UTF-8", changed(r.xml, "<Data ", "<Data x=\"\xe9\" "), 2},
        {"other encoding", changed(r.xml, "encoding=\"UTF-8\"", "encoding=\"ISO-8859-2\""), 2},
        {"too large", oversized, 7},
    };
    for (const Case& c : cases) {
        eet::Answer a = post(service, c.xml);
        EXPECT_EQ(a.kind, eet::Answer::Kind::Error) << c.what;
        EXPECT_EQ(a.errorCode, c.code) << c.what << ": " << a.errorText;
    }
    // The untouched message is confirmed, with a signature the client accepts.
    eet::Answer ok = post(service, r.xml);
    EXPECT_EQ(ok.kind, eet::Answer::Kind::Confirmation);
    EXPECT_EQ(ok.signature, eet::SignatureState::Valid) << ok.signatureProblem;
}

TEST(Service, CaFileAndValidityCanBeRequired)
{
    // demoCert() and ownCert() come from two different CAs.
    const auto& demo = eettest::demoCert();
    const std::string expired = eettest::expiredOwnCert("CZ1212121218");
    // strict needs both a chain to the demo CA and a certificate that is valid now. Failing either
    // check gives code 4, as does failing both.
    TestService strict({"--ca", demo.ca, "--require-valid"});
    EXPECT_EQ(post(strict, request(demo.p12, "demo").xml).kind, eet::Answer::Kind::Confirmation);
    eet::Answer other = post(strict, request(expired).xml); // another issuer, and expired
    EXPECT_EQ(other.kind, eet::Answer::Kind::Error);
    EXPECT_EQ(other.errorCode, 4);
    EXPECT_EQ(post(strict, request().xml).errorCode, 4); // another issuer alone

    // validOnly checks validity alone, so the own certificate passes whatever its issuer, while
    // the expired one is refused.
    TestService validOnly({"--require-valid"});
    EXPECT_EQ(post(validOnly, request(expired).xml).errorCode, 4);
    EXPECT_EQ(post(validOnly, request().xml).kind, eet::Answer::Kind::Confirmation);

    // caOnly trusts the own CA without checking validity. The expired own certificate is
    // confirmed, and the demo certificate from the other CA is refused with 4.
    TestService caOnly({"--ca", eettest::ownCa()});
    EXPECT_EQ(post(caOnly, request(expired).xml).kind, eet::Answer::Kind::Confirmation); // expiry ignored
    EXPECT_EQ(post(caOnly, request(demo.p12, "demo").xml).errorCode, 4);
}

} // namespace
