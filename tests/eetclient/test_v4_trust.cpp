// EET 2.0 out of the box: a real signed answer of the state's playground is trusted with the
// anchors shipped in the program alone, forgeries of it are not, a test answer never counts
// under a production address, and a taxpayer's certificate is told by its issuer.

#include "support.h"

#include "eetclient/answer.h"
#include "eetclient/certificate.h"
#include "eetclient/environment.h"
#include "eetclient/transport.h"
#include "eetclient/trust.h"
#include "eetclient/wssecurity.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <memory>

namespace
{

using eettest::NamePtr;
using eettest::run;

constexpr std::time_t k2026 = 1767225600; // 2026-01-01T00:00:00Z
const char* kRealPok = "91616ac4-83ae-4cca-89c8-986a62bc0c44-ff";
const char* kRealUuid = "03965780-6457-4842-bd80-5f9195c0b8c8";

NamePtr name(const std::vector<std::pair<const char*, const char*>>& entries)
{
    return eettest::x509Name(entries);
}

// The subject of the first certificate of a PEM text.
NamePtr subjectOf(const std::string& pem)
{
    std::vector<X509*> certs = eet::parseCertificates(pem);
    EXPECT_FALSE(certs.empty());
    NamePtr n(certs.empty() ? X509_NAME_new() : X509_NAME_dup(X509_get_subject_name(certs.front())),
              X509_NAME_free);
    for (X509* c : certs)
        X509_free(c);
    return n;
}

const std::string& shippedPem(const std::vector<std::pair<std::string, std::string>>& files,
                              const std::string& file)
{
    for (const auto& [name, pem] : files)
        if (name == file)
            return pem;
    ADD_FAILURE() << file << " is not shipped";
    static const std::string none;
    return none;
}

// No anchor from the environment: what is trusted comes from the program alone.
class NoAddedAnchors
{
  public:
    NoAddedAnchors()
    {
        if (const char* old = std::getenv("VORNIX_EET_ANSWER_CAFILE"))
            m_old = old, m_had = true;
        unsetenv("VORNIX_EET_ANSWER_CAFILE");
    }
    ~NoAddedAnchors()
    {
        if (m_had)
            setenv("VORNIX_EET_ANSWER_CAFILE", m_old.c_str(), 1);
    }

  private:
    std::string m_old;
    bool m_had = false;
};

class RealV4Answer : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        REQUIRE_SHARED_EET2();
        m_file = eettest::sharedEet2() + "/answers/real/playground-confirmation-CZ00000019.xml";
        m_text = eettest::readFile(m_file);
        ASSERT_FALSE(m_text.empty()) << m_file;
        m_answer = eet::parseAnswer(m_text);
        ASSERT_TRUE(m_answer.signer);
    }
    // The real Odpoved, re-signed by signer.
    std::string resigned(const eet::Certificate& signer) const
    {
        const auto begin = m_text.find("<eet:Odpoved>");
        const auto end = m_text.find("</eet:Odpoved>");
        EXPECT_NE(begin, std::string::npos);
        EXPECT_NE(end, std::string::npos);
        std::string body = m_text.substr(begin, end + 14 - begin);
        body.replace(0, 13, "<eet:Odpoved xmlns:eet=\"http://fs.gov.cz/eet/schema/v4\">");
        return eet::signEnvelope(body, signer);
    }
    NoAddedAnchors m_noEnvironment;
    std::string m_file, m_text;
    eet::Answer m_answer;
};

TEST_F(RealV4Answer, TheStatesSignerIsTrustedWithTheShippedAnchorsAlone)
{
    ASSERT_EQ(m_answer.kind, eet::Answer::Kind::Confirmation);
    ASSERT_EQ(m_answer.signature, eet::SignatureState::Valid) << m_answer.signatureProblem;
    EXPECT_EQ(m_answer.protocol, 4);
    EXPECT_TRUE(m_answer.test);
    const std::string uuid = kRealUuid;
    eet::AnswerOutcome out =
        eet::evaluateAnswer(m_answer, eet::AnswerAnchors::forAnswers(""), &uuid, nullptr);
    EXPECT_EQ(out.fik, kRealPok) << out.error;
    EXPECT_EQ(out.receivedAt, "2026-07-21T12:05:55+02:00");
    EXPECT_TRUE(out.test);
    EXPECT_EQ(out.error, "");

    // The chain is built from the shipped files: the answer carries only its signer, whose
    // validity counts at dat_prij; after it expired (8 June 2027) the same signer is refused.
    const eet::AnswerAnchors shipped = eet::AnswerAnchors::shipped();
    EXPECT_TRUE(eet::checkAnswerSigner(m_answer.signer.get(), m_answer.receivedAt, shipped).trusted);
    const eet::SignerTrust later =
        eet::checkAnswerSigner(m_answer.signer.get(), "2027-07-01T10:00:00+02:00", shipped);
    EXPECT_FALSE(later.trusted);
    EXPECT_NE(later.reason.find("nebyl platný v okamžiku přijetí"), std::string::npos) << later.reason;

    // The command-line tool, with no --answer-ca and no environment variable.
    auto cli = run({EET_CLI, "answer", m_file});
    EXPECT_EQ(cli.status, 0) << cli.out;
    EXPECT_EQ(cli.out.rfind(std::string("pok=") + kRealPok + "\n", 0), 0u) << cli.out;
    EXPECT_NE(cli.out.find("\ntest=true\n"), std::string::npos) << cli.out;
}

TEST_F(RealV4Answer, ForgeriesAreRefused)
{
    const X509_NAME* state = X509_get_subject_name(m_answer.signer.get());
    const auto& anchors = eet::AnswerAnchors::shippedFiles();
    // A CA of our own under the name of the public CA that issued the state's signer.
    auto fakeIca =
        eet::Certificate::generate(subjectOf(shippedPem(anchors, "ica-public-rsa-06-2022.pem")).get(), 3650,
                                   nullptr, true, k2026 - 3 * 365 * 86400L);
    std::string changedBody = m_text;
    const auto pok = changedBody.find(kRealPok);
    ASSERT_NE(pok, std::string::npos);
    changedBody[pok] = '0'; // "91616ac4…" becomes "01616ac4…"

    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"one character of the Body changed", changedBody, "podvržená nebo poškozená"},
        {"re-signed by a self-made certificate with the state signer's subject",
         resigned(*eet::Certificate::generate(state, 3650, nullptr, false, k2026)),
         eet::kUntrustedSignerText},
        {"re-signed under a self-made CA named like the public CA",
         resigned(*eet::Certificate::generate(state, 3650, fakeIca.get(), false, k2026)),
         eet::kUntrustedSignerText},
    };
    eettest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eet::Answer a = eet::parseAnswer(c.text);
        eet::AnswerOutcome out = eet::evaluateAnswer(a, eet::AnswerAnchors::forAnswers(""), nullptr, nullptr);
        EXPECT_EQ(out.fik, "");
        EXPECT_NE(out.error.find(c.reason), std::string::npos) << out.error;
        EXPECT_NE(out.error.find("POK nepřijat"), std::string::npos) << out.error;

        eettest::writeFile(dir.file("forged.xml"), c.text);
        auto cli = run({EET_CLI, "answer", dir.file("forged.xml")});
        EXPECT_EQ(cli.status, 1) << cli.out;
        EXPECT_EQ(cli.out.find("pok="), std::string::npos) << cli.out;
    }
}

// Only a production confirmation records a sale: the state's real playground answer, as if it
// had come from an address where sales are recorded, is no registration.
TEST_F(RealV4Answer, ATestAnswerUnderAProductionAddressIsNoRegistration)
{
    eet::AnswerOutcome out =
        eet::evaluateAnswer(m_answer, eet::AnswerAnchors::shipped(), nullptr, nullptr, true);
    EXPECT_EQ(out.fik, "");
    EXPECT_TRUE(out.test);
    EXPECT_NE(out.error.find("označena jako testovací"), std::string::npos) << out.error;
    EXPECT_NE(out.error.find("tržba nebyla zaevidována"), std::string::npos) << out.error;
}

TEST(ServiceAddress, WhereNothingIsRecorded)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://pg.trzbyeet.gov.cz/eet/services/EETServiceSOAP/v4", true},
        {"https://PG.TrzbyEET.gov.cz:443/eet/services/EETServiceSOAP/v4", true},
        {"https://pg.eet.cz/eet/services/EETServiceSOAP/v3", true},
        {"http://127.0.0.1:18480/eet/services/EETServiceSOAP/v4", true},
        {"https://localhost:8443/eet/services/EETServiceSOAP/v4", true},
        {"https://trzbyeet.gov.cz/eet/services/EETServiceSOAP/v4", false},
        {"https://prod.eet.cz:443/eet/services/EETServiceSOAP/v3", false},
        {"https://pg.trzbyeet.gov.cz.example.com/eet/services/EETServiceSOAP/v4", false},
        {"https://example.com/pg.trzbyeet.gov.cz/v4", false},
    };
    for (const auto& [url, test] : cases)
        EXPECT_EQ(eet::isTestServiceUrl(url), test) << url;
}

TEST(ServiceAddress, TransactionIdHeader)
{
    const std::string longest(64, 'a');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"X-Global-Transaction-Id: 1a2b-3c4d\r\n", "1a2b-3c4d"},
        {"x-global-transaction-id:\tabc.DEF_12:34\r\n", "abc.DEF_12:34"},
        {"X-Global-Transaction-Id: " + longest + "\r\n", longest},
        {"X-Global-Transaction-Id: " + longest + "b\r\n", ""}, // longer than 64
        {"X-Global-Transaction-Id: two words\r\n", ""},
        {"X-Global-Transaction-Id: \r\n", ""},
        {"X-Global-Transaction-Idx: abc\r\n", ""},
        {"Content-Type: text/xml\r\n", ""},
        {"HTTP/1.1 200 OK\r\n", ""},
    };
    for (const auto& [line, id] : cases)
        EXPECT_EQ(eet::transactionIdFromHeader(line), id) << line;
}

// Where a taxpayer's certificate belongs, by its issuer.
TEST(CertificateEnvironment, ToldByTheIssuersKey)
{
    // A certificate that only names the production authority as its issuer belongs nowhere.
    auto fakeSub = eet::Certificate::generate(
        subjectOf(shippedPem(eet::shippedTaxpayerCaFiles(), "ca_eet-sub_prod.pem")).get(), 3650, nullptr,
        true, k2026);
    auto underFake = eet::Certificate::generate(name({{"CN", "CZ00000019"}, {"C", "CZ"}}).get(), 366,
                                                fakeSub.get(), false, k2026);
    EXPECT_EQ(eet::certificateEnvironment(underFake->cert()), eet::CertEnvironment::Unknown);
    // The demo certificate of the tests, issued by a CA of the test run.
    auto demo = eet::Certificate::load(eettest::demoCertV4("CZ00000019").p12, "demo");
    EXPECT_EQ(eet::certificateEnvironment(demo->cert()), eet::CertEnvironment::Unknown);
    // Every shipped authority has an environment; the playground SubCA's own certificate is
    // issued by the playground root.
    for (const auto& [file, pem] : eet::shippedTaxpayerCaFiles()) {
        std::vector<X509*> certs = eet::parseCertificates(pem);
        ASSERT_EQ(certs.size(), 1u) << file;
        const eet::CertEnvironment e = eet::certificateEnvironment(certs.front());
        const std::string expected = file.find("_prod") != std::string::npos   ? "production"
                                     : file.find("_zkus") != std::string::npos ? "trial"
                                     : file.find("_test") != std::string::npos ? "test"
                                                                               : "playground";
        EXPECT_EQ(eet::environmentName(e), expected) << file;
        X509_free(certs.front());
    }
}

TEST(CertificateEnvironment, PublishedCertificates)
{
    struct Case {
        const char* what;
        std::string p12, password;
        const char* environment;
    };
    std::vector<Case> cases;
    if (!eettest::sharedEet2().empty())
        cases.push_back({"EET 2.0 playground", eettest::playgroundCertV4("CZ00000019"),
                         eettest::playgroundPasswordV4(), "playground"});
    if (!eettest::sharedEet().empty())
        cases.push_back({"original EET playground", eettest::playgroundCert("CZ683555118"), "eet", "v3"});
    if (cases.empty())
        GTEST_SKIP() << "../shared/eet and ../shared/eet2 are absent: published certificates not found";
    cases.push_back({"self-made", eettest::demoCertV4("CZ00000019").p12, "demo", "unknown"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(eet::environmentName(eet::inspectCertificate(c.p12, c.password).environment),
                  std::string(c.environment));
        auto cli = run({EET_CLI, "cert", "--cert", c.p12, "--password", c.password});
        EXPECT_EQ(cli.status, 0) << cli.out;
        EXPECT_NE(cli.out.find(std::string("\nenvironment=") + c.environment + "\n"), std::string::npos)
            << cli.out;
    }
}

} // namespace
