// Who may confirm a sale: answers must be signed by a certificate that chains to a trust anchor.

#include "support.h"

#include "eetclient/answer.h"
#include "eetclient/eetclient.h"
#include "eetclient/trust.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace
{

using eettest::NamePtr;
using eettest::run;
using eettest::TestService;

constexpr std::time_t k2020 = 1577836800; // 2020-01-01T00:00:00Z
// The FIK inside every hand-built confirmation. An accepted outcome must return it unchanged, and
// a refused one must return the empty string.
const char* kFik = "19468188-f3a0-47a3-932a-46bcf8ef4041-fa";

NamePtr name(const std::vector<std::pair<const char*, const char*>>& entries)
{
    return eettest::x509Name(entries);
}

// The name returned by X509_get_subject_name belongs to its certificate. It is duplicated into a
// NamePtr freed with X509_NAME_free so it can be handed on like the names from name().
NamePtr copyName(const X509_NAME* n)
{
    return NamePtr(X509_NAME_dup(n), X509_NAME_free);
}

// A confirmation received on 27 September 2021, signed by signer.
std::string confirmation(const eet::Certificate& signer)
{
    // The Odpoved body is written by hand with a fixed uuid, BKP, receipt time and kFik, and
    // signEnvelope signs it. Between calls only the signer differs, and dat_prij is the moment the
    // signer's validity is judged at.
    return eet::signEnvelope(std::string("<eet:Odpoved xmlns:eet=\"") + eet::ns::kEet +
                                 "\"><eet:Hlavicka uuid_zpravy=\"e0e80d09-1a19-45da-91d0-56121088ed49\" "
                                 "bkp=\"36FA2953-0E365CE7-5829441B-8CAFFB11-A89C7372\" "
                                 "dat_prij=\"2021-09-27T10:39:03+02:00\"/><eet:Potvrzeni fik=\"" +
                                 kFik + "\" test=\"true\"/></eet:Odpoved>",
                             signer);
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    // rfind starting at position 0 can only match at the start, so this tests for a prefix without
    // searching the rest of the text.
    return text.rfind(prefix, 0) == 0;
}

// The environment variable for the life of the object.
class ScopedEnv
{
  public:
    // Any earlier value is saved before it is overwritten, so the destructor can put it back. The
    // third argument 1 makes setenv replace an existing value.
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old, m_had = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        // Restores the saved value, or removes a variable that did not exist, so later tests see
        // the environment as it was.
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

  private:
    // Keeps the caller's pointer, not a copy: the string must outlive the object, as the literal
    // used in these tests does.
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

TEST(ShippedAnchors, AreTheListedPublicCAs)
{
    // Each entry pairs a file name with its PEM text, and every file has to yield at least one
    // certificate.
    const auto& files = eet::AnswerAnchors::shippedFiles();
    ASSERT_FALSE(files.empty());
    std::size_t certificates = 0;
    bool ica = false;
    for (const auto& [file, pem] : files) {
        std::vector<X509*> certs = eet::parseCertificates(pem);
        EXPECT_FALSE(certs.empty()) << file << " holds no certificate";
        for (X509* c : certs) {
            // Across all the files, at least one certificate has to carry the qualified CA subject
            // that the real answer's chain passes through.
            ica = ica || eet::certificateInfo(c).subject.find("CN=I.CA Qualified 2 CA/RSA 02/2016") !=
                             std::string::npos;
            X509_free(c);
        }
        certificates += certs.size();
    }
    EXPECT_TRUE(ica);
    // The EET 2.0 service signs under I.CA's 2022 hierarchy: the root and the public CA.
    std::vector<std::string> names;
    for (const auto& [file, pem] : files)
        names.push_back(file);
    for (const char* file : {"ica-root-rsa-05-2022.pem", "ica-public-rsa-06-2022.pem"})
        EXPECT_NE(std::find(names.begin(), names.end(), file), names.end()) << file;
    eet::AnswerAnchors shipped = eet::AnswerAnchors::shipped();
    // publicCAs holds every certificate parsed from every file, so its size must equal the running
    // count taken above.
    EXPECT_EQ(shipped.publicCAs().size(), certificates);
    EXPECT_TRUE(shipped.anchors().empty()); // nothing is trusted without the subject rule
}

// A CA of our own stands in for the public CA: whatever it issues to somebody other than the
// Financial Administration does not confirm a sale.
TEST(PublicCaStandIn, OnlyTheFinancialAdministrationMayConfirm)
{
    // A self-signed CA, with nullptr as issuer and true for a CA. It goes into one set as a public
    // CA and into another as a plain added anchor, so each case shows how the two kinds judge the
    // same signer.
    auto ca =
        eet::Certificate::generate(name({{"CN", "Stand-in public CA"}}).get(), 3650, nullptr, true, k2020);
    eet::AnswerAnchors asPublic;
    asPublic.addPublicCA(ca->cert());
    eet::AnswerAnchors asAdded;
    asAdded.addAnchor(ca->cert());

    struct Case {
        const char* what;
        NamePtr subject;
        std::time_t notBefore;
        bool publicTrusted;
        bool addedTrusted;
        const char* reason; // part of the refusal under the public anchor
    };
    // Under the public CA, only a subject with exactly one organizationIdentifier of
    // NTRCZ-72080043 passes; a missing or repeated identifier fails. The last signer starts k2020
    // plus 2 * 365 days, in late December 2021. That is after the answer's receipt on 27 September
    // 2021, so even the plain anchor refuses it.
    Case cases[] = {
        {"financial administration",
         name({{"CN", "GFŘ - elektronická evidence tržeb"}, {"organizationIdentifier", "NTRCZ-72080043"}}),
         k2020, true, true, ""},
        {"another taxpayer", name({{"CN", "Jiný poplatník"}, {"organizationIdentifier", "NTRCZ-12345678"}}),
         k2020, false, true, "nepatří Finanční správě"},
        {"no identifier", name({{"CN", "GFŘ - elektronická evidence tržeb"}}), k2020, false, true,
         "nepatří Finanční správě"},
        {"two identifiers",
         name({{"CN", "x"},
               {"organizationIdentifier", "NTRCZ-72080043"},
               {"organizationIdentifier", "NTRCZ-1"}}),
         k2020, false, true, "nepatří Finanční správě"},
        {"issued after the answer", name({{"CN", "GFŘ"}, {"organizationIdentifier", "NTRCZ-72080043"}}),
         k2020 + 2 * 365 * 86400, false, false, "nebyl platný v okamžiku přijetí"},
    };
    for (Case& c : cases) {
        // Each signer is issued by ca with the case's subject and start time, so in every case the
        // chain to ca itself is sound.
        auto signer = eet::Certificate::generate(c.subject.get(), 3650, ca.get(), false, c.notBefore);
        eet::Answer a = eet::parseAnswer(confirmation(*signer));
        // A valid signature is the precondition here, so any refusal below comes from the trust
        // decision and not from signature checking.
        ASSERT_EQ(a.signature, eet::SignatureState::Valid) << c.what;
        eet::AnswerOutcome pub = eet::evaluateAnswer(a, asPublic, nullptr, nullptr);
        EXPECT_EQ(pub.fik, c.publicTrusted ? kFik : "") << c.what << ": " << pub.error;
        // A refusal must begin with the common untrusted-signer text and contain the case's own
        // reason, so both the category and the cause are checked.
        if (!c.publicTrusted) {
            EXPECT_TRUE(startsWith(pub.error, eet::kUntrustedSignerText)) << c.what << ": " << pub.error;
            EXPECT_NE(pub.error.find(c.reason), std::string::npos) << c.what << ": " << pub.error;
        }
        // An added anchor has no rule on the subject.
        eet::AnswerOutcome added = eet::evaluateAnswer(a, asAdded, nullptr, nullptr);
        EXPECT_EQ(added.fik, c.addedTrusted ? kFik : "") << c.what << ": " << added.error;
        // Neither anchor set knows a self-signed certificate with the same subject.
        auto self = eet::Certificate::generate(c.subject.get(), 3650, nullptr, false, k2020);
        eet::AnswerOutcome selfSigned =
            eet::evaluateAnswer(eet::parseAnswer(confirmation(*self)), asAdded, nullptr, nullptr);
        // The self-signed signer is checked only against asAdded; a matching subject without the
        // chain gives no FIK and the untrusted-signer error.
        EXPECT_EQ(selfSigned.fik, "") << c.what;
        EXPECT_TRUE(startsWith(selfSigned.error, eet::kUntrustedSignerText))
            << c.what << ": " << selfSigned.error;
    }
}

TEST(AnswerCaFile, CommandLineAnswerTrustsTheGivenCa)
{
    eettest::TempDir dir;
    auto ca = eet::Certificate::generate(name({{"CN", "Local CA"}}).get(), 3650, nullptr, true, k2020);
    auto signer =
        eet::Certificate::generate(name({{"CN", "Local service"}}).get(), 3650, ca.get(), false, k2020);
    eettest::writeFile(dir.file("ca.pem"), ca->pem());
    eettest::writeFile(dir.file("answer.xml"), confirmation(*signer));

    // Without --answer-ca the tool has no anchor for the local CA. It prints an error line, prints
    // no fik line and exits with 1.
    auto refused = run({EET_CLI, "answer", dir.file("answer.xml")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(startsWith(refused.out, std::string("error=") + eet::kUntrustedSignerText)) << refused.out;
    EXPECT_EQ(refused.out.find("fik="), std::string::npos);

    auto accepted = run({EET_CLI, "answer", "--answer-ca", dir.file("ca.pem"), dir.file("answer.xml")});
    EXPECT_EQ(accepted.status, 0) << accepted.out;
    // On acceptance the output is exactly two lines: the FIK, then the receipt time taken from
    // dat_prij.
    EXPECT_EQ(accepted.out, std::string("fik=") + kFik + "\nreceived=2021-09-27T10:39:03+02:00\n");

    // A named CA file that does not exist is an error, not a fallback, and the message names the
    // file.
    auto missing = run({EET_CLI, "answer", "--answer-ca", dir.file("none.pem"), dir.file("answer.xml")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("none.pem"), std::string::npos) << missing.out;
}

class RealAnswer : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Loads a recorded accepted answer from the shared EET data and parses it. Every test in
        // this fixture needs the signer certificate it carries, so an empty file or a missing
        // signer stops the test here.
        REQUIRE_SHARED_EET();
        m_accepted = eettest::readFile(eettest::sharedEet() + "/responses/accepted.xml");
        ASSERT_FALSE(m_accepted.empty());
        m_real = eet::parseAnswer(m_accepted);
        ASSERT_TRUE(m_real.signer);
    }
    // The real Odpoved, re-signed by signer.
    std::string resigned(const eet::Certificate& signer) const
    {
        // 13 and 14 are the lengths of "<eet:Odpoved>" and "</eet:Odpoved>". The slice runs from
        // the opening tag through the closing one. The opening tag is then replaced by one that
        // declares the eet namespace, because the slice leaves the envelope that declared it.
        const auto begin = m_accepted.find("<eet:Odpoved>");
        const auto end = m_accepted.find("</eet:Odpoved>");
        EXPECT_NE(begin, std::string::npos);
        std::string body = m_accepted.substr(begin, end + 14 - begin);
        body.replace(0, 13, std::string("<eet:Odpoved xmlns:eet=\"") + eet::ns::kEet + "\">");
        return eet::signEnvelope(body, signer);
    }
    std::string m_accepted;
    eet::Answer m_real;
};

TEST_F(RealAnswer, VerifiesWithTheShippedAnchorAtItsReceiptTime)
{
    eet::AnswerAnchors shipped = eet::AnswerAnchors::shipped();
    // Trust is judged at receivedAt, the moment the service received the message, so a signer
    // valid then is trusted even though its certificate has since expired.
    EXPECT_TRUE(eet::checkAnswerSigner(m_real.signer.get(), m_real.receivedAt, shipped).trusted);
    // The signing certificate expired in May 2022: the same signer is refused for a later answer.
    eet::SignerTrust later =
        eet::checkAnswerSigner(m_real.signer.get(), "2022-06-01T10:00:00+02:00", shipped);
    EXPECT_FALSE(later.trusted);
    EXPECT_NE(later.reason.find("nebyl platný v okamžiku přijetí"), std::string::npos) << later.reason;
    // Without anchors nothing is trusted.
    EXPECT_FALSE(
        eet::checkAnswerSigner(m_real.signer.get(), m_real.receivedAt, eet::AnswerAnchors()).trusted);
}

TEST_F(RealAnswer, ResignedWithSelfMadeCertificatesIsRefused)
{
    // The real service signer's subject, owned by m_real.signer, which outlives every use below.
    const X509_NAME* authority = X509_get_subject_name(m_real.signer.get());
    std::string icaPem;
    // Picks the shipped qualified CA file. If it is absent, icaPem stays empty and the ASSERT
    // below stops the test.
    for (const auto& [file, pem] : eet::AnswerAnchors::shippedFiles())
        if (file == "ica-qualified2-ca-rsa-2016.pem")
            icaPem = pem;
    std::vector<X509*> ica = eet::parseCertificates(icaPem);
    ASSERT_FALSE(ica.empty());
    // A CA of our own under the public CA's name.
    auto fakeIca = eet::Certificate::generate(X509_get_subject_name(ica.front()), 3650, nullptr, true, k2020);
    for (X509* c : ica)
        X509_free(c);

    // Three forgeries, each closer to the real thing: a foreign name, the service's own subject
    // self-signed, and that subject under a CA that bears the public CA's name. Matching names
    // alone must not be enough; each must fail the chain to the shipped anchors.
    const std::vector<std::pair<const char*, std::shared_ptr<const eet::Certificate>>> forgers = {
        {"plain subject",
         eet::Certificate::generate(name({{"CN", "Padělatel"}}).get(), 3650, nullptr, false, k2020)},
        {"authority's subject copied",
         eet::Certificate::generate(copyName(authority).get(), 3650, nullptr, false, k2020)},
        {"authority's subject under a CA named like the public CA",
         eet::Certificate::generate(copyName(authority).get(), 3650, fakeIca.get(), false, k2020)},
    };
    eettest::TempDir dir;
    for (const auto& [what, forger] : forgers) {
        // Each forger signs the genuine body, so the FIK and content are real and only the signer
        // is wrong.
        const std::string text = resigned(*forger);
        eet::Answer a = eet::parseAnswer(text);
        ASSERT_EQ(a.signature, eet::SignatureState::Valid) << what << ": " << a.signatureProblem;
        ASSERT_EQ(a.fik, kFik) << what;
        eet::AnswerOutcome out = eet::evaluateAnswer(a, eet::AnswerAnchors::shipped(), nullptr, nullptr);
        EXPECT_EQ(out.fik, "") << what;
        EXPECT_TRUE(startsWith(out.error, eet::kUntrustedSignerText)) << what << ": " << out.error;
        EXPECT_NE(out.error.find("FIK nepřijat"), std::string::npos) << what << ": " << out.error;

        // The same file name is overwritten for each forger, so the tool always checks the current
        // forgery.
        eettest::writeFile(dir.file("forged.xml"), text);
        auto cli = run({EET_CLI, "answer", dir.file("forged.xml")});
        EXPECT_EQ(cli.status, 1) << what;
        EXPECT_TRUE(startsWith(cli.out, std::string("error=") + eet::kUntrustedSignerText))
            << what << ": " << cli.out;
    }
    // The untouched answer passes the same path.
    auto real = run({EET_CLI, "answer", eettest::sharedEet() + "/responses/accepted.xml"});
    EXPECT_EQ(real.status, 0) << real.out;
}

class ServiceTrust : public ::testing::Test
{
  protected:
    // Shared setup for the version 3 service with the own certificate. Answer trust is left to
    // each test.
    static void configure(eet::Klient& k, const std::string& url)
    {
        k.SetURL(url);
        k.SetTimeout(5000);
        k.DIC("CZ1212121218");
        k.CertSb(eettest::ownCert("CZ1212121218"));
        k.CertHeslo("eet");
        k.IDProvoz("273");
        k.IDPokl("/5546/RO24");
    }
    static bool send(eet::Klient& k)
    {
        return k.Send(true, "0/6460/ZQ42", "2024-03-01T10:00:00", "", "121.00");
    }
};

TEST_F(ServiceTrust, ConfirmationCountsOnlyWithTheServiceCa)
{
    TestService service;
    // The service writes out the CA its confirmations chain to, and the tests below depend on that
    // file having content.
    ASSERT_FALSE(eettest::readFile(service.answerCa()).empty());
    {
        eet::Klient k;
        configure(k, service.url());
        // Without an answer CA the service's signer is refused. Send returns false and no FIK is
        // kept, but the PKP stays set.
        EXPECT_FALSE(send(k));
        EXPECT_EQ(k.GetFIK(), "");
        EXPECT_TRUE(startsWith(k.GetError(), eet::kUntrustedSignerText)) << k.GetError();
        EXPECT_NE(k.GetPKP(), ""); // the receipt keeps its codes for the resend
    }
    {
        eet::Klient k;
        configure(k, service.url());
        k.SetAnswerCAFile(service.answerCa());
        EXPECT_TRUE(send(k)) << k.GetError();
    }
    {
        // The same file is given through the environment instead of SetAnswerCAFile. ScopedEnv
        // restores the variable when the block ends.
        ScopedEnv env("VORNIX_EET_ANSWER_CAFILE", service.answerCa());
        eet::Klient k;
        configure(k, service.url());
        EXPECT_TRUE(send(k)) << k.GetError();
    }
    {
        // A named anchor file that is not there stops the call before anything is sent.
        const int before = service.requestCount();
        eet::Klient k;
        configure(k, service.url());
        k.SetAnswerCAFile(service.answerCa() + ".missing");
        EXPECT_THROW(send(k), eet::Chyba);
        EXPECT_NE(k.GetError().find(".missing"), std::string::npos) << k.GetError();
        // An unchanged request count shows that the missing file threw before any request reached
        // the service.
        EXPECT_EQ(service.requestCount(), before);
    }
}

TEST_F(ServiceTrust, ServiceSigningWithAnotherTaxpayersKeyIsRefused)
{
    TestService trusted;
    // impostor signs its answers with another taxpayer's own test certificate. Trusting trusted's
    // answer CA is still not enough for its confirmation to count.
    TestService impostor({"--sign-cert", eettest::ownCert("CZ00000019"), "--sign-password", "eet"});
    eet::Klient k;
    configure(k, impostor.url());
    k.SetAnswerCAFile(trusted.answerCa());
    EXPECT_FALSE(send(k));
    EXPECT_EQ(k.GetFIK(), "");
    EXPECT_TRUE(startsWith(k.GetError(), eet::kUntrustedSignerText)) << k.GetError();
}

TEST_F(ServiceTrust, CommandLineSendTrustsTheGivenCa)
{
    TestService service;
    std::vector<std::string> args = {EET_CLI,      "send",        "--cert", eettest::ownCert("CZ1212121218"),
                                     "--password", "eet",         "--dic",  "CZ1212121218",
                                     "--provoz",   "273",         "--pokl", "/5546/RO24",
                                     "--porad",    "0/6460/ZQ42", "--time", "2024-03-01T10:00:00",
                                     "--total",    "121.00",      "--url",  service.url()};
    // Without --answer-ca the same arguments are refused with status 1. Appending the service's CA
    // makes the send succeed and print a fik line first.
    auto refused = run(args);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(startsWith(refused.out, std::string("error=") + eet::kUntrustedSignerText)) << refused.out;
    args.insert(args.end(), {"--answer-ca", service.answerCa()});
    auto accepted = run(args);
    EXPECT_EQ(accepted.status, 0) << accepted.out;
    EXPECT_TRUE(startsWith(accepted.out, "fik=")) << accepted.out;
}

} // namespace
