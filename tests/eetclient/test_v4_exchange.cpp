// EET 2.0 (interface 4) with the local test service: the official samples, the error codes and
// warnings of the service, verification mode, a full send over HTTP and HTTPS, the injected
// faults, and the command-line tool.

#include "support.h"

#include "eetclient/answer.h"
#include "eetclient/eetclient.h"
#include "eetclient/formats.h"
#include "eetclient/transport.h"
#include "eetclient/wssecurity.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>

namespace
{

using eettest::run;
using eettest::TestService;

// The shape of the test service's POKs: a lowercase UUID with version digit 4 and a variant digit
// from 8 to b, followed by -ff.
const std::regex kPlaygroundPok("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}-ff");

eet::Answer post(const std::string& url, const std::string& xml)
{
    // The trailing 4 is passed on every version 4 exchange in this file. A transport failure is
    // recorded, and the body is still parsed.
    eet::HttpResult http = eet::postSoap(url, xml, 5000, "", 4);
    EXPECT_TRUE(http.ok) << http.error;
    return eet::parseAnswer(http.body);
}

std::string now(long offsetSeconds = 0)
{
    // Local date-time shifted from the current clock, so time-based warnings depend only on the
    // offset a case chooses.
    return eet::localDateTime(std::time(nullptr) + offsetSeconds);
}

// Registers at the service's version 4 endpoint (or url) and trusts the CA its confirmations chain to.
void configure(eet::Klient& k, const TestService& service, const std::string& eic = "CZ00000019",
               const std::string& url = {})
{
    k.SetURL(url.empty() ? service.url4() : url);
    k.SetAnswerCAFile(service.answerCa());
    k.SetTimeout(5000);
    k.DIC(eic);
    k.CertSb(eettest::demoCertV4(eic).p12);
    k.CertHeslo("demo");
    k.IDProvoz("303");
    k.IDPokl("/5604/MA65");
}

// A message signed with the own EET 2.0 shaped certificate, with any body at all.
std::string signedV4(const std::string& trzba, const std::string& eic = "CZ00000019")
{
    // Signs any body with the demo v4 certificate for eic, so the error cases can send bodies the
    // client itself would never build.
    auto cert = eet::Certificate::load(eettest::demoCertV4(eic).p12, "demo");
    return eet::signEnvelopeV4(trzba, *cert);
}

std::string trzba(const std::string& dataExtra = {}, const std::string& eic = "CZ00000019",
                  const std::string& sale = {})
{
    // A minimal v4 Trzba with a fresh uuid and the current send time. dataExtra goes inside
    // v4:Data before it closes, so a case can add one attribute; sale defaults to now.
    return "<v4:Trzba><v4:Hlavicka uuid_zpravy=\"" + eet::randomUuid() + "\" dat_odesl=\"" + now() +
           "\" prvni_zaslani=\"true\"/><v4:Data eic_popl=\"" + eic +
           "\" id_jednotky=\"303\" id_pokl=\"P1\" porad_cis=\"1\" dat_trzby=\"" +
           (sale.empty() ? now() : sale) + "\" celk_trzba=\"1.00\"" + dataExtra + "/></v4:Trzba>";
}

TEST(V4Service, OfficialSamplesGetAPlaygroundPokAndAChangedAmountCodeFour)
{
    REQUIRE_SHARED_EET2();
    TestService service;
    for (const std::string eic : {"CZ00000019", "CZ683555118", "CZ8551015704"}) {
        SCOPED_TRACE(eic);
        const std::string sample =
            eettest::readFile(eettest::sharedEet2() + "/samples/" + eic + ".eet.v4.req.xml");
        // Each official sample is posted unchanged. It must get a signed test confirmation whose
        // uuid repeats the sample's uuid_zpravy.
        eet::Answer a = post(service.url4(), sample);
        ASSERT_EQ(a.kind, eet::Answer::Kind::Confirmation)
            << a.problem << " " << a.errorCode << " " << a.errorText;
        EXPECT_EQ(a.protocol, 4);
        EXPECT_TRUE(std::regex_match(a.fik, kPlaygroundPok)) << a.fik;
        EXPECT_TRUE(a.test);
        EXPECT_EQ(a.signature, eet::SignatureState::Valid) << a.signatureProblem;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(sample, m, std::regex("uuid_zpravy=\"([^\"]+)\"")));
        EXPECT_EQ(a.uuid, m[1].str());
        eet::AnswerAnchors anchors;
        anchors.addFile(service.answerCa());
        // With the service's CA as the only anchor, the outcome keeps the POK the answer carries.
        // The shipped anchors alone refuse it.
        eet::AnswerOutcome out = eet::evaluateAnswer(a, anchors, &a.uuid, nullptr);
        EXPECT_EQ(out.fik, a.fik) << out.error;
        // Signed, but by a signer nobody told the component to trust: no POK.
        eet::AnswerOutcome untrusted =
            eet::evaluateAnswer(a, eet::AnswerAnchors::shipped(), &a.uuid, nullptr);
        EXPECT_EQ(untrusted.fik, "");
        EXPECT_NE(untrusted.error.find("POK nepřijat"), std::string::npos) << untrusted.error;

        // Raises a whole-crown amount by one hundredth after signing, for example 121.00 to
        // 121.01. The service must answer code 4 with its fixed text, and the error answer is
        // unsigned.
        std::string changed =
            std::regex_replace(sample, std::regex("celk_trzba=\"([0-9]+)\\.00\""), "celk_trzba=\"$1.01\"");
        ASSERT_NE(changed, sample);
        eet::Answer bad = post(service.url4(), changed);
        EXPECT_EQ(bad.kind, eet::Answer::Kind::Error);
        EXPECT_EQ(bad.errorCode, 4);
        EXPECT_EQ(bad.errorText, "Neplatny podpis SOAP zpravy");
        EXPECT_TRUE(bad.test);
        EXPECT_EQ(bad.signature, eet::SignatureState::Missing);
    }
}

TEST(V4Service, ErrorCodes)
{
    TestService service;
    std::string big = signedV4(trzba());
    // A comment of 12 * 1024 characters before the header makes the message too large while its
    // signature still covers the body, so only code 7 applies.
    big.insert(big.find("<soapenv:Header>"), "<!--" + std::string(12 * 1024, 'x') + "-->");
    std::string latin2 = signedV4(trzba());
    // Replaces everything up to the first ?> with a declaration naming ISO-8859-2, so only the
    // declared encoding changes.
    latin2.replace(0, latin2.find("?>") + 2, "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?>");
    std::string badUtf8 = signedV4(trzba());
    // In UTF-8, 0xC3 opens a two-byte sequence, but 0x28 is not a continuation byte, so the
    // comment is invalid UTF-8.
    badUtf8.insert(badUtf8.find("<soapenv:Header>"), "<!--\xC3\x28-->");
    std::string unsignedMessage = "<soapenv:Envelope xmlns:soapenv=\"" + std::string(eet::ns::kSoap) +
                                  "\" xmlns:v4=\"" + eet::ns::kEet4 + "\"><soapenv:Body>" + trzba() +
                                  "</soapenv:Body></soapenv:Envelope>";
    std::string v3Body = "<Trzba xmlns=\"" + std::string(eet::ns::kEet) + "\"/>";
    std::string otherCert = signedV4(trzba());
    // The certificate in the message is not the one that signed it.
    auto foreign = eet::Certificate::load(eettest::demoCertV4("CZ683555118").p12, "demo");
    // Puts another taxpayer's certificate into BinarySecurityToken while the signature stays from
    // the first key. Verifying against the enclosed certificate then fails with 4.
    otherCert = std::regex_replace(otherCert, std::regex("(BinarySecurityToken[^>]*>)[^<]+<"),
                                   "$1" + foreign->derBase64() + "<");
    // 0 marks the one message that must be confirmed. Every other entry gives its error code: 7
    // for size, 2 for encoding, 3 for content, 4 for signature and 6 for the EIC.
    const std::vector<std::pair<std::string, std::pair<std::string, int>>> cases = {
        {"good", {signedV4(trzba()), 0}},
        {"too big", {big, 7}},
        {"declared ISO-8859-2", {latin2, 2}},
        {"invalid UTF-8", {badUtf8, 2}},
        {"not XML", {"<soapenv:Envelope", 3}},
        {"version 3 body", {signedV4(v3Body), 3}},
        {"control codes", {signedV4(trzba() + "<v4:KontrolniKody/>"), 3}},
        {"rezim", {signedV4(trzba(" rezim=\"0\"")), 3}},
        {"VAT field", {signedV4(trzba(" zakl_dan1=\"1.00\"")), 3}},
        {"empty delegating EIC", {signedV4(trzba(" eic_poverujiciho=\"\"")), 3}},
        {"unit with leading zero",
         {signedV4(std::regex_replace(trzba(), std::regex("id_jednotky=\"303\""), "id_jednotky=\"0303\"")),
          3}},
        {"amount -0.00",
         {signedV4(std::regex_replace(trzba(), std::regex("celk_trzba=\"1.00\""), "celk_trzba=\"-0.00\"")),
          3}},
        {"unsigned", {unsignedMessage, 4}},
        {"signed by another key", {otherCert, 4}},
        {"EIC structure", {signedV4(trzba({}, "CZ12")), 6}},
        {"EIC letters", {signedV4(trzba({}, "DE123456789")), 6}},
    };
    for (const auto& [what, c] : cases) {
        SCOPED_TRACE(what);
        eet::Answer a = post(service.url4(), c.first);
        if (c.second == 0) {
            EXPECT_EQ(a.kind, eet::Answer::Kind::Confirmation) << a.errorCode;
            continue;
        }
        EXPECT_EQ(a.kind, eet::Answer::Kind::Error);
        EXPECT_EQ(a.protocol, 4);
        EXPECT_EQ(a.errorCode, c.second) << a.errorText;
        EXPECT_TRUE(a.test);
        // The service's error answers are never signed in these cases, so the signature state is
        // Missing rather than invalid.
        EXPECT_EQ(a.signature, eet::SignatureState::Missing);
    }
    // The error text for code 6 is checked once for the malformed EIC.
    eet::Answer a = post(service.url4(), signedV4(trzba({}, "CZ12")));
    EXPECT_EQ(a.errorText, "EIC poplatnika ma chybnou strukturu");
}

// Warnings do not stop the confirmation; each case gets exactly its own.
TEST(V4Service, WarningsComeWithThePok)
{
    TestService service;
    struct Case {
        const char* what;
        std::function<void(eet::Klient&)> setup;
        std::string sale;
        std::vector<int> warnings;
    };
    // A sale 3 h ahead draws warning 4 and 1 h ahead draws none. A unit id of one digit, or one
    // ending in 5, draws 6, while 14 draws none. The delegating EIC draws 7 only when it equals
    // the taxpayer's. Two faults give 1 and 6 together, in that order.
    const std::vector<Case> cases = {
        {"clean", [](eet::Klient&) {}, now(), {}},
        {"EIC differs from the certificate", [](eet::Klient& k) { k.DIC("CZ683555118"); }, now(), {1}},
        {"sale 3 h ahead", [](eet::Klient&) {}, now(3 * 3600), {4}},
        {"sale 1 h ahead", [](eet::Klient&) {}, now(3600), {}},
        {"sale 3 years old", [](eet::Klient&) {}, now(-3L * 366 * 24 * 3600), {5}},
        {"sale before the playground opened", [](eet::Klient&) {}, "2026-06-30T23:59:59+02:00", {5}},
        {"unit of one digit", [](eet::Klient& k) { k.IDProvoz("3"); }, now(), {6}},
        {"unit ending in 5", [](eet::Klient& k) { k.IDProvoz("305"); }, now(), {6}},
        {"unit ending in 4", [](eet::Klient& k) { k.IDProvoz("14"); }, now(), {}},
        {"delegating EIC is the taxpayer's",
         [](eet::Klient& k) { k.EICPoverujiciho("CZ00000019"); },
         now(),
         {7}},
        {"delegating EIC of another", [](eet::Klient& k) { k.EICPoverujiciho("CZ683555118"); }, now(), {}},
        {"two at once",
         [](eet::Klient& k) {
             k.DIC("CZ683555118");
             k.IDProvoz("9");
         },
         now(),
         {1, 6}},
        // The till's "EET" button compares the EIČ strictly; under EET 2.0 the sale still goes
        // and the service's warning 1 says what differs.
        {"EIC differs, strict comparison on",
         [](eet::Klient& k) {
             k.SetSwitch(true);
             k.DIC("CZ683555118");
         },
         now(),
         {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eet::Klient k;
        configure(k, service);
        c.setup(k);
        // Warnings never fail the send: Send must return true and a POK.
        ASSERT_TRUE(k.Send(true, "1", c.sale, "", "10.00")) << k.GetError();
        EXPECT_EQ(k.GetProtocol(), 4);
        EXPECT_TRUE(std::regex_match(k.GetFIK(), kPlaygroundPok)) << k.GetFIK();
        EXPECT_TRUE(k.GetTest());
        std::string expected;
        // Builds each "Varování n: " prefix joined by newlines, and got strips the service's text
        // after each prefix. Only which codes appear, and their order, are compared. For {1, 6}
        // both become "Varování 1: \nVarování 6: ", and an empty list expects an empty error.
        for (int code : c.warnings)
            expected += std::string(expected.empty() ? "" : "\n") + "Varování " + std::to_string(code) + ": ";
        std::string got = std::regex_replace(k.GetError(), std::regex("(Varování [0-9]+: )[^\n]*"), "$1");
        EXPECT_EQ(got, expected) << k.GetError();
    }
}

TEST(V4Service, VerificationModeGetsAnUnsignedCodeZeroAndNoPok)
{
    TestService service;
    eet::Klient k;
    configure(k, service);
    // In verification mode the service answers code 0 with no POK. Send returns false with the
    // code-0 text, and GetTest stays true.
    k.SetVerification(true);
    EXPECT_FALSE(k.Send(true, "1", now(), "", "10.00"));
    EXPECT_EQ(k.GetFIK(), "");
    EXPECT_TRUE(k.GetTest());
    EXPECT_EQ(
        k.GetError().rfind("Kód 0 (ověřovací režim): Datovou zpravu evidovane trzby v overovacim modu", 0),
        0u)
        << k.GetError();

    // GetXML still holds the last message. Posting it directly shows that the code-0 answer
    // repeats the message uuid and is unsigned.
    eet::Answer a = post(service.url4(), k.GetXML());
    EXPECT_EQ(a.kind, eet::Answer::Kind::Error);
    EXPECT_EQ(a.errorCode, 0);
    EXPECT_EQ(a.uuid, k.GetUUID());
    EXPECT_EQ(a.signature, eet::SignatureState::Missing);

    // A message with a fault still gets its error in verification mode.
    k.DIC("CZ683555118");
    k.IDProvoz("5");
    EXPECT_FALSE(k.Send(true, "1", now(), "", "10.00"));
    EXPECT_NE(k.GetError().find("Varování 1:"), std::string::npos) << k.GetError();
    EXPECT_NE(k.GetError().find("Varování 6:"), std::string::npos) << k.GetError();
}

TEST(V4Service, FullSendOverHttpsGivesAPok)
{
    eettest::TempDir dir;
    // The service writes its generated TLS certificate to tls.pem, and the client trusts it only
    // through SetCAFile.
    TestService service({"--tls-generate", dir.file("tls.pem")});
    ASSERT_EQ(service.url4().rfind("https://", 0), 0u);
    eet::Klient k;
    configure(k, service);
    k.SetCAFile(dir.file("tls.pem"));
    ASSERT_TRUE(k.Send(true, "2027/0001", now(), "", "121.50")) << k.GetError();
    EXPECT_TRUE(std::regex_match(k.GetFIK(), kPlaygroundPok)) << k.GetFIK();
    EXPECT_EQ(k.GetProtocol(), 4);
    EXPECT_TRUE(k.GetTest());
    // An empty result from checkDateTime means the receipt time meets the dat_prij rules.
    EXPECT_EQ(eet::checkDateTime(k.GetReceivedAt(), "dat_prij"), "");
    EXPECT_EQ(k.GetError(), "");
    // The service names the exchange; a second exchange gets a name of its own.
    const std::string first = k.GetTransactionId();
    // The name is vx-, sixteen hex digits and a counter starting at 1. The second Send must get a
    // different name.
    EXPECT_TRUE(std::regex_match(first, std::regex("vx-[0-9a-f]{16}-1"))) << first;
    ASSERT_TRUE(k.Send(false, "2027/0001", now(), "", "121.50")) << k.GetError();
    EXPECT_NE(k.GetTransactionId(), first);

    // Without trusting the service's TLS certificate nothing is sent.
    eet::Klient untrusting;
    configure(untrusting, service);
    // Without SetCAFile the TLS connection fails, and the error mentions TLS.
    EXPECT_FALSE(untrusting.Send(true, "2027/0001", now(), "", "121.50"));
    EXPECT_NE(untrusting.GetError().find("TLS"), std::string::npos) << untrusting.GetError();
}

TEST(V4Service, ConfirmationCountsOnlyFromATrustedSigner)
{
    TestService service;
    eet::Klient k;
    configure(k, service);
    // With an empty answer CA file the service's signer is not trusted. The error says so and
    // states that the POK was not accepted.
    k.SetAnswerCAFile({});
    EXPECT_FALSE(k.Send(true, "1", now(), "", "1.00"));
    EXPECT_EQ(k.GetFIK(), "");
    EXPECT_NE(k.GetError().find("nelze důvěřovat"), std::string::npos) << k.GetError();
    EXPECT_NE(k.GetError().find("POK nepřijat"), std::string::npos) << k.GetError();

    // Another service's CA does not vouch for this one.
    TestService other;
    // A second service's CA does not vouch for this one. The send succeeds only once this
    // service's own CA is set again.
    k.SetAnswerCAFile(other.answerCa());
    EXPECT_FALSE(k.Send(true, "1", now(), "", "1.00"));
    k.SetAnswerCAFile(service.answerCa());
    EXPECT_TRUE(k.Send(true, "1", now(), "", "1.00")) << k.GetError();
}

TEST(V4Service, PlaygroundCertificateGetsAPokThroughTheComponent)
{
    REQUIRE_SHARED_EET2();
    // --ca makes the service require client certificates that chain to the playground CA. The
    // playground certificate passes, and the own demo certificate below gets error 4.
    TestService service({"--ca", eettest::sharedEet2() + "/playground/ca_eet-sub_cert-playground.crt"});
    eet::Klient k;
    k.SetURL(service.url4());
    k.SetAnswerCAFile(service.answerCa());
    k.SetTimeout(5000);
    k.DIC("CZ8551015704");
    k.CertSb(eettest::playgroundCertV4("CZ8551015704"));
    k.CertHeslo(eettest::playgroundPasswordV4());
    k.IDProvoz("202");
    k.IDPokl("/6304/NA90");
    k.EICPoverujiciho("CZ00000019");
    k.PovereniVicePopl(true);
    ASSERT_TRUE(k.Send(true, "00/3115/SO47", now(), "", "32277")) << k.GetError();
    EXPECT_TRUE(std::regex_match(k.GetFIK(), kPlaygroundPok)) << k.GetFIK();

    // An own certificate does not chain to the playground CA the service was told to require.
    eet::Klient own;
    configure(own, service);
    EXPECT_FALSE(own.Send(true, "1", now(), "", "1.00"));
    EXPECT_NE(own.GetError().find("Chyba 4:"), std::string::npos) << own.GetError();
}

TEST(V4Service, FaultsWorkOnTheVersionFourPath)
{
    struct Case {
        const char* fault;
        const char* error;
    };
    // Each fault spoils only one request (--fault-count 1), and the client's error must contain
    // the paired fragment.
    const std::vector<Case> cases = {
        {"temporary", "Chyba -1:"},
        {"bad-signature", "podvržená nebo poškozená"},
        {"malformed", "Chybná odpověď serveru EET"},
        {"http-error", "HTTP 503"},
        {"drop", "přerušeno"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        TestService service({"--fault", c.fault, "--fault-count", "1"});
        eet::Klient k;
        configure(k, service);
        EXPECT_FALSE(k.Send(true, "1", now(), "", "1.00"));
        EXPECT_EQ(k.GetFIK(), "");
        EXPECT_NE(k.GetError().find(c.error), std::string::npos) << k.GetError();
        // Errors and HTTP failures are named by the service too (a cut connection may not be).
        if (std::string(c.fault) != "drop") {
            EXPECT_EQ(k.GetTransactionId().rfind("vx-", 0), 0u) << c.fault;
        }
        // Only the first request was spoilt: the next one is confirmed.
        EXPECT_TRUE(k.Send(false, "1", now(), "", "1.00")) << k.GetError();
    }
}

TEST(V4Service, VersionThreeAnswerToVersionFourMessageDoesNotCount)
{
    // A v3 endpoint given to a client told to speak v4: the service refuses the body, and a
    // v3 confirmation could never stand for a v4 sale.
    TestService service;
    eet::Klient k;
    // The version 3 URL is used while protocol 4 is forced, so a v4 body meets the v3 endpoint.
    configure(k, service, "CZ00000019", service.url());
    k.SetProtocol(4);
    EXPECT_FALSE(k.Send(true, "1", now(), "", "1.00"));
    EXPECT_EQ(k.GetFIK(), "");
    EXPECT_NE(k.GetError(), "");
}

TEST(V4Cli, SendMessageCodesAndAnswer)
{
    TestService service;
    const eettest::DemoCert& cert = eettest::demoCertV4("CZ00000019");
    const std::vector<std::string> common = {
        "--cert", cert.p12, "--password", "demo", "--dic",  "CZ00000019", "--provoz", "303",
        "--pokl", "P1",     "--porad",    "7",    "--time", now(),        "--total",  "10"};
    // Returns head, then common, then tail. head is taken by value, so each call builds its own
    // argument list.
    auto with = [&](std::vector<std::string> head, std::vector<std::string> tail = {}) {
        head.insert(head.end(), common.begin(), common.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };

    eettest::CommandResult sent =
        run(with({EET_CLI, "send", "--url", service.url4(), "--answer-ca", service.answerCa()}));
    EXPECT_EQ(sent.status, 0) << sent.out;
    std::smatch m;
    // A v4 send prints the pok line first, followed by received, uuid, test and transaction lines.
    // The fik and bkp lines of the v3 output must not appear.
    EXPECT_TRUE(std::regex_search(sent.out, m, std::regex("^pok=([^\n]+)\n")));
    EXPECT_TRUE(std::regex_match(m[1].str(), kPlaygroundPok)) << sent.out;
    EXPECT_NE(sent.out.find("\nreceived="), std::string::npos) << sent.out;
    EXPECT_NE(sent.out.find("\nuuid="), std::string::npos) << sent.out;
    EXPECT_NE(sent.out.find("\ntest=true\n"), std::string::npos) << sent.out;
    EXPECT_TRUE(std::regex_search(sent.out, std::regex("\ntransaction=vx-[0-9a-f]{16}-[0-9]+\n")))
        << sent.out;
    EXPECT_EQ(sent.out.find("fik="), std::string::npos) << sent.out;
    EXPECT_EQ(sent.out.find("bkp="), std::string::npos) << sent.out;

    // --protocol overrides the URL; the delegation options reach the message.
    eettest::CommandResult message =
        run(with({EET_CLI, "message", "--protocol", "4"},
                 {"--poverujici", "CZ683555118", "--vice-poplatniku", "--param", "T_Urc_Cerp=25", "--param",
                  "T_Cerp_Zuct=3", "--param", "T_Zakl_DPH1=100"}));
    EXPECT_EQ(message.status, 0) << message.out;
    // --protocol 4 yields a v4 message carrying the delegation attributes. The parameters come out
    // with two decimals (25 becomes 25.00), while T_Zakl_DPH1 produces no zakl_dan1.
    for (const char* part : {"xmlns:v4=\"http://fs.gov.cz/eet/schema/v4\"", "eic_popl=\"CZ00000019\"",
                             "eic_poverujiciho=\"CZ683555118\"", "povereni_vice_popl=\"true\"",
                             "id_jednotky=\"303\"", "urceno_cerp_zuct=\"25.00\"", "cerp_zuct=\"3.00\""})
        EXPECT_NE(message.out.find(part), std::string::npos) << part;
    EXPECT_EQ(message.out.find("zakl_dan1"), std::string::npos);
    // An unknown protocol number makes the tool exit with status 2.
    EXPECT_EQ(run(with({EET_CLI, "message", "--protocol", "5"})).status, 2);

    // codes under protocol 4 exits with 2 and names PKP in its message without printing a pkp
    // line.
    eettest::CommandResult codes = run(with({EET_CLI, "codes", "--protocol", "4"}), {}, true);
    EXPECT_EQ(codes.status, 2) << codes.out;
    EXPECT_NE(codes.out.find("PKP"), std::string::npos) << codes.out;
    EXPECT_EQ(codes.out.find("pkp="), std::string::npos) << codes.out;

    // Verification mode: code 0 is no confirmation.
    eettest::CommandResult verify = run(with(
        {EET_CLI, "send", "--url", service.url4(), "--answer-ca", service.answerCa()}, {"--verify-mode"}));

    // A confirmation signed by an untrusted signer: a POK is not reported, the status is 1.
    eettest::CommandResult untrusted = run(with({EET_CLI, "send", "--url", service.url4()}));
    EXPECT_EQ(untrusted.status, 1) << untrusted.out;
    EXPECT_EQ(untrusted.out.find("pok="), std::string::npos) << untrusted.out;
    EXPECT_NE(untrusted.out.find("nelze důvěřovat"), std::string::npos) << untrusted.out;
    EXPECT_EQ(verify.status, 1) << verify.out;
    EXPECT_NE(verify.out.find("error=Kód 0"), std::string::npos) << verify.out;

    // A saved signed answer is checked; a typed one without signature never counts.
    eet::HttpResult http = eet::postSoap(service.url4(), signedV4(trzba()), 5000, "", 4);
    ASSERT_TRUE(http.ok);
    eettest::TempDir dir;
    eettest::writeFile(dir.file("answer.xml"), http.body);
    eettest::CommandResult answer =
        run({EET_CLI, "answer", "--answer-ca", service.answerCa(), dir.file("answer.xml")});
    EXPECT_EQ(run({EET_CLI, "answer", dir.file("answer.xml")}).status, 1);
    EXPECT_EQ(answer.status, 0) << answer.out;
    EXPECT_EQ(answer.out.rfind("pok=", 0), 0u) << answer.out;
    EXPECT_NE(answer.out.find("\ntest=true\n"), std::string::npos) << answer.out;
    EXPECT_NE(answer.out.find("\nuuid="), std::string::npos) << answer.out;
    // Runs only when the shared EET 2.0 data is present; the tool must refuse that answer with
    // status 1 and state that the POK was not accepted.
    if (!eettest::sharedEet2().empty()) {
        eettest::CommandResult typed =
            run({EET_CLI, "answer", eettest::sharedEet2() + "/answers/odpoved-confirmation-production.xml"});
        EXPECT_EQ(typed.status, 1) << typed.out;
        EXPECT_NE(typed.out.find("POK nepřijat"), std::string::npos) << typed.out;
    }
}

} // namespace
