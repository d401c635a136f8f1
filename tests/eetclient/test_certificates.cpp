/*
 * Tests how taxpayer PKCS#12 certificates are loaded and inspected through
 * eet::inspectCertificate, eet::Certificate::load and eet::readCertificates. The published
 * playground files are checked for their DIČ, issuer and expiry. The MadeCertificates fixture
 * first unpacks a taxpayer file to PEM in SetUp, and each test then re-exports it under the
 * password tajne, so it can change the encryption or drop the key. Failures are matched by
 * fragments of the thrown eet::Chyba text. The demo test also checks that rerunning the demo
 * script leaves its output file unchanged.
 */
#include "support.h"

#include "eetclient/eetclient.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>
#include <unistd.h>

namespace
{

using eettest::run;

// Returns the text of the eet::Chyba thrown for this file. If no exception comes, the test is
// marked failed and an empty string is returned, so the caller's find() check fails as well.
// Exceptions of any other type are not caught here.
std::string expectChyba(const std::string& path, const std::string& password)
{
    try {
        eet::inspectCertificate(path, password);
    } catch (const eet::Chyba& e) {
        return e.what();
    }
    ADD_FAILURE() << "no error for " << path;
    return {};
}

TEST(Certificates, PlaygroundCertificatesLoad)
{
    REQUIRE_SHARED_EET();
    // All three playground files expire in August 2022, so notAfter starts with that month and
    // expired must be true on any run after it.
    for (const char* dic : {"CZ00000019", "CZ1212121218", "CZ683555118"}) {
        eet::CertificateInfo info = eet::inspectCertificate(eettest::playgroundCert(dic), "eet");
        EXPECT_EQ(info.dic, dic);
        EXPECT_NE(info.issuer.find("EET CA 1 Playground"), std::string::npos) << info.issuer;
        EXPECT_EQ(info.notAfter.substr(0, 8), "2022-08-") << info.notAfter;
        EXPECT_TRUE(info.expired);
    }
}

class MadeCertificates : public ::testing::Test
{
  protected:
    // -nodes writes the private key unencrypted into all.pem, so the later exports in make() can
    // read it without a pass phrase.
    void SetUp() override
    {
        // Key and certificate of a taxpayer file, re-packed by the openssl command line.
        ASSERT_EQ(run({"openssl", "pkcs12", "-legacy", "-in", eettest::ownCert("CZ00000019"), "-passin",
                       "pass:eet", "-nodes", "-out", m_dir.file("all.pem")})
                      .status,
                  0);
    }
    // Re-exports all.pem as a new PKCS#12 file under the password tajne, appending extra openssl
    // options such as -legacy or -nokeys, and returns its path. A failed export is only recorded,
    // and the path is returned anyway.
    std::string make(const std::string& name, std::vector<std::string> extra)
    {
        std::vector<std::string> argv = {
            "openssl",  "pkcs12",     "-export", "-in",           m_dir.file("all.pem"),
            "-passout", "pass:tajne", "-out",    m_dir.file(name)};
        argv.insert(argv.end(), extra.begin(), extra.end());
        EXPECT_EQ(run(argv).status, 0) << name;
        return m_dir.file(name);
    }
    eettest::TempDir m_dir;
};

TEST_F(MadeCertificates, LegacyRc2FileLoads)
{
    std::string path = make("legacy.p12", {"-legacy"});
    // Make sure the file really uses RC2-40 for the certificate bag.
    auto info = run({"openssl", "pkcs12", "-legacy", "-info", "-noout", "-in", path, "-passin", "pass:tajne"},
                    {}, true);
    // Checks the -info dump, so the load below really exercises the RC2 code path and not a modern
    // default.
    ASSERT_NE(info.out.find("RC2"), std::string::npos) << info.out;
    auto cert = eet::Certificate::load(path, "tajne");
    EXPECT_EQ(cert->info().dic, "CZ00000019");
    // A 256-byte RSA signature matches a 2048-bit key, which shows the private key was also read
    // from the legacy file.
    EXPECT_EQ(cert->signSha256("x").size(), 256u);
}

TEST_F(MadeCertificates, ClearCzechErrors)
{
    std::string good = make("modern.p12", {});
    std::string noKey = make("nokey.p12", {"-nokeys"});
    eettest::writeFile(m_dir.file("garbage.p12"), "this is not a PKCS#12 file");

    // Each case must throw with its own fragment: wrong password, nonexistent file, a file without
    // a private key, non-PKCS#12 bytes, and an empty path. The good file must still open with the
    // right password afterwards.
    EXPECT_NE(expectChyba(good, "spatne").find("Chybné heslo"), std::string::npos);
    EXPECT_NE(expectChyba(m_dir.file("missing.p12"), "tajne").find("nenalezen"), std::string::npos);
    EXPECT_NE(expectChyba(noKey, "tajne").find("neobsahuje soukromý klíč"), std::string::npos);
    EXPECT_NE(expectChyba(m_dir.file("garbage.p12"), "tajne").find("PKCS#12"), std::string::npos);
    EXPECT_NE(expectChyba("", "tajne").find("Není zadán"), std::string::npos);
    EXPECT_EQ(eet::inspectCertificate(good, "tajne").dic, "CZ00000019");

    // A certificate path that is a link to an endless device, or a file far larger than any
    // certificate, is refused without reading it (a whole read would exhaust memory).
    ASSERT_EQ(symlink("/dev/zero", m_dir.file("zero.p12").c_str()), 0);
    // The symlink to /dev/zero gets the same error as a missing file, so it is rejected before any
    // read.
    EXPECT_NE(expectChyba(m_dir.file("zero.p12"), "tajne").find("nenalezen"), std::string::npos);
    // 2 MiB of filler, well above the size of any real certificate, must give the too-large error.
    eettest::writeFile(m_dir.file("huge.p12"), std::string(2 * 1024 * 1024, 'x'));
    EXPECT_NE(expectChyba(m_dir.file("huge.p12"), "tajne").find("příliš velký"), std::string::npos);
    // readCertificates reports the same refusals as an empty vector rather than an exception.
    EXPECT_TRUE(eet::readCertificates(m_dir.file("zero.p12")).empty());
    EXPECT_TRUE(eet::readCertificates(m_dir.file("huge.p12")).empty());
    // The returned X509 pointers belong to the caller, which is why each one is released with
    // X509_free below.
    std::vector<X509*> pem = eet::readCertificates(eettest::ownCa());
    EXPECT_EQ(pem.size(), 1u);
    for (X509* c : pem)
        X509_free(c);
}

TEST(Certificates, DemoCertificateFromScript)
{
    const auto& demo = eettest::demoCert();
    eet::CertificateInfo info = eet::inspectCertificate(demo.p12, "demo");
    EXPECT_EQ(info.dic, "CZ1212121218");
    // Unlike the playground files, the certificate made by the script must still be valid.
    EXPECT_FALSE(info.expired);
    EXPECT_NE(info.issuer.find("EET CA Demo"), std::string::npos);
    // The script keeps what it made.
    std::string before = eettest::readFile(demo.p12);
    // The folder passed is the part of demo.p12 before its last slash, so the script targets the
    // same place. Identical bytes afterwards show that it did not make the file again.
    auto again =
        run({"sh", VORNIX_MAKE_DEMO_CERT, demo.p12.substr(0, demo.p12.rfind('/')), "CZ1212121218", "demo"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(eettest::readFile(demo.p12), before);
}

} // namespace
