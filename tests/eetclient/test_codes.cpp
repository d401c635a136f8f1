/*
 * Checks the receipt security codes against the openssl command line. For each entry of kCases,
 * eet::Klient builds the PKP plain text from the sale fields. The fixture signs that same text
 * with the taxpayer key extracted by openssl, so PKP (a base64 RSA-SHA256 signature) and BKP (the
 * SHA-1 of that signature in five dashed upper-case groups) must match exactly. The Codes fixture
 * sets TZ to Europe/Prague for each test, which decides the offset added to sale times given
 * without one.
 */
#include "support.h"

#include "eetclient/eetclient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>

namespace
{

using eettest::run;

// Raw sale inputs, plus the pipe-joined plain text the client must build from them.
struct CodeCase {
    const char* dic;
    const char* premises;
    const char* registerId;
    const char* number;
    const char* saleTime;
    const char* total;
    const char* expectedPlain;
};

// The cases show the normalisations. Premises 0011 becomes 11, and totals get two decimals (150
// becomes 150.00, 0.5 becomes 0.50, -0.00 becomes 0.00). A space instead of T is accepted. A time
// without an offset takes +02:00 in July and +01:00 in January from the Prague zone, and an
// explicit -05:00 is kept.
const CodeCase kCases[] = {
    {"CZ00000019", "273", "/5546/RO24", "0/6460/ZQ42", "2016-08-05T00:30:12+02:00", "34113.00",
     "CZ00000019|273|/5546/RO24|0/6460/ZQ42|2016-08-05T00:30:12+02:00|34113.00"},
    {"CZ1212121218", "1", "1", "24-0001", "2024-07-15T10:00:00", "150",
     "CZ1212121218|1|1|24-0001|2024-07-15T10:00:00+02:00|150.00"},
    {"CZ683555118", "0011", "POK 1", "A.B:C;D#E_F", "2024-01-15 08:00:00", "-150",
     "CZ683555118|11|POK 1|A.B:C;D#E_F|2024-01-15T08:00:00+01:00|-150.00"},
    {"CZ1212121218", "999999", "12345678901234567890", "1234567890123456789012345",
     "2024-03-01T10:00:00-05:00", "0.5",
     "CZ1212121218|999999|12345678901234567890|1234567890123456789012345|2024-03-01T10:00:00-05:00|0.50"},
    {"CZ00000019", "5", "K", "1", "2024-12-31T23:59:59", "-0.00",
     "CZ00000019|5|K|1|2024-12-31T23:59:59+01:00|0.00"},
};

class Codes : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        setenv("TZ", "Europe/Prague", 1);
        // setenv alone does not change how local time is converted until tzset reads TZ again.
        tzset();
    }
    void TearDown() override
    {
        unsetenv("TZ");
        // Restores the process zone, so later tests do not inherit Prague.
        tzset();
    }
    // The taxpayer's key, taken out of the PKCS#12 file by the openssl command line.
    std::string keyFile(const std::string& dic)
    {
        std::string path = m_dir.file(dic + ".key");
        // openssl runs once per DIČ, and later calls return the cached path. A failed extraction
        // is still cached, so it is not retried.
        if (!m_keys.count(dic)) {
            auto r = run({"openssl", "pkcs12", "-legacy", "-in", eettest::ownCert(dic), "-passin", "pass:eet",
                          "-nocerts", "-nodes", "-out", path});
            EXPECT_EQ(r.status, 0);
            m_keys[dic] = path;
        }
        return path;
    }
    // PKP and BKP of the plain text, computed by the openssl command line alone.
    std::pair<std::string, std::string> opensslCodes(const std::string& dic, const std::string& plain)
    {
        std::string sig = m_dir.file("sig.bin");
        // The plain text goes in as the data to sign, because dgst -sign with no input file reads
        // it from standard input.
        EXPECT_EQ(run({"openssl", "dgst", "-sha256", "-sign", keyFile(dic), "-out", sig}, plain).status, 0);
        std::string pkp = run({"openssl", "base64", "-A", "-in", sig}).out;
        // With -r the hex digest comes first on the line, so its first 40 characters are the whole
        // SHA-1 in hex.
        std::string sha1 = run({"openssl", "dgst", "-sha1", "-r", sig}).out.substr(0, 40);
        std::string bkp;
        // Splits 40 hex digits into five groups of 8 joined by dashes, which gives 40 + 4 = 44
        // characters.
        for (std::size_t i = 0; i < 40; i += 8)
            bkp += (i ? "-" : "") + sha1.substr(i, 8);
        for (char& c : bkp)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return {pkp, bkp};
    }
    eettest::TempDir m_dir;
    std::map<std::string, std::string> m_keys;
};

TEST_F(Codes, PkpAndBkpMatchOpensslCommandLine)
{
    for (const CodeCase& c : kCases) {
        eet::Klient k;
        k.DIC(c.dic);
        k.CertSb(eettest::ownCert(c.dic));
        k.CertHeslo("eet");
        k.IDProvoz(c.premises);
        k.IDPokl(c.registerId);
        // Arguments: first-sending flag, receipt number, sale time, sending time and total.
        k.Prepare(true, c.number, c.saleTime, "2024-01-01T00:00:00+01:00", c.total);
        EXPECT_EQ(k.GetPKPPlain(), c.expectedPlain);
        auto [pkp, bkp] = opensslCodes(c.dic, c.expectedPlain);
        EXPECT_EQ(k.GetPKP(), pkp) << c.expectedPlain;
        EXPECT_EQ(k.GetBKP(), bkp) << c.expectedPlain;
        // 344 characters is the base64 of a 256-byte signature: ceil(256 / 3) * 4 = 86 * 4 = 344.
        EXPECT_EQ(k.GetPKP().size(), 344u);
    }
}

TEST_F(Codes, CommandLineToolPrintsTheSameCodes)
{
    const CodeCase& c = kCases[0];
    auto r = run({EET_CLI, "codes", "--cert", eettest::ownCert(c.dic), "--password", "eet", "--dic", c.dic,
                  "--provoz", c.premises, "--pokl", c.registerId, "--porad", c.number, "--time", c.saleTime,
                  "--total", c.total});
    ASSERT_EQ(r.status, 0) << r.out;
    auto [pkp, bkp] = opensslCodes(c.dic, c.expectedPlain);
    // The command prints exactly two lines, pkp= then bkp=, with nothing else.
    EXPECT_EQ(r.out, "pkp=" + pkp + "\nbkp=" + bkp + "\n");
}

} // namespace
