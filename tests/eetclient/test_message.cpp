/*
 * Checks the signed SOAP message that eet::Klient::Prepare builds, read back with libxml2 through
 * the eet XML helpers. parse finds Trzba, Hlavicka and Data in the SOAP body. The Message fixture
 * hands messages to external verifiers in a temporary folder: xmlsec1, using the public key of the
 * certificate in the BinarySecurityToken, and xmllint, using the official XSD where the published
 * material is present. The other tests check attribute values, parameter mapping, fresh UUIDs,
 * field validation and the message size limit.
 */
#include "support.h"

#include "eetclient/eetclient.h"
#include "eetclient/wssecurity.h"

#include <gtest/gtest.h>

#include <libxml/tree.h>

#include <functional>
#include <regex>
#include <set>

namespace
{

using eettest::run;

// Only Prepare is used in this file, so there is no URL, timeout or answer CA.
void configure(eet::Klient& k)
{
    k.DIC("CZ1212121218");
    k.CertSb(eettest::ownCert("CZ1212121218"));
    k.CertHeslo("eet");
    k.IDProvoz("273");
    k.IDPokl("/5546/RO24");
}

// doc owns the tree, and the three node pointers point into it, so they are valid only while doc
// lives.
struct Parsed {
    eet::XmlDocPtr doc;
    xmlNode* hlavicka = nullptr;
    xmlNode* data = nullptr;
    xmlNode* trzba = nullptr;
};

// Problems are only recorded with EXPECT, so the caller still gets a Parsed whose pointers may be
// null.
Parsed parse(const std::string& xml)
{
    Parsed p;
    p.doc = eet::parseXml(xml);
    EXPECT_TRUE(p.doc);
    p.trzba = eet::childElement(eet::soapBody(p.doc.get()), "Trzba", eet::ns::kEet);
    p.hlavicka = eet::childElement(p.trzba, "Hlavicka", eet::ns::kEet);
    p.data = eet::childElement(p.trzba, "Data", eet::ns::kEet);
    EXPECT_TRUE(p.hlavicka && p.data);
    return p;
}

// The Trzba element on its own, as a document for xmllint --schema.
std::string trzbaDocument(const std::string& xml)
{
    Parsed p = parse(xml);
    eet::XmlDocPtr doc(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    // With 1 the copy is recursive, taking all children and attributes, and the new document owns
    // it.
    xmlDocSetRootElement(doc.get(), xmlDocCopyNode(p.trzba, doc.get(), 1));
    xmlChar* buf = nullptr;
    int len = 0;
    // libxml2 allocates buf, which is copied into the string and then released with xmlFree.
    xmlDocDumpMemoryEnc(doc.get(), &buf, &len, "UTF-8");
    std::string out(reinterpret_cast<char*>(buf), static_cast<std::size_t>(len));
    xmlFree(buf);
    return out;
}

class Message : public ::testing::Test
{
  protected:
    int xmllint(const std::string& trzba)
    {
        eettest::writeFile(m_dir.file("trzba.xml"), trzba);
        return run({"xmllint", "--noout", "--schema", eettest::sharedEet() + "/EETXMLSchema.xsd",
                    m_dir.file("trzba.xml")})
            .status;
    }
    // xmlsec1 with the public key of the certificate the message carries, taken out by openssl.
    int xmlsec1Verify(const std::string& xml)
    {
        std::smatch m;
        // Captures the base64 text of the token, up to the next tag.
        std::regex token("BinarySecurityToken[^>]*>([^<]+)<");
        EXPECT_TRUE(std::regex_search(xml, m, token));
        eettest::writeFile(m_dir.file("token.b64"), m[1].str());
        // Base64 to DER, then DER to PEM, which is the form --pubkey-cert-pem needs.
        EXPECT_EQ(run({"openssl", "base64", "-d", "-A", "-in", m_dir.file("token.b64"), "-out",
                       m_dir.file("token.der")})
                      .status,
                  0);
        EXPECT_EQ(run({"openssl", "x509", "-inform", "DER", "-in", m_dir.file("token.der"), "-out",
                       m_dir.file("token.pem")})
                      .status,
                  0);
        eettest::writeFile(m_dir.file("msg.xml"), xml);
        // --id-attr:Id with the SOAP Body marks the Id attribute of Body as an XML ID, so the
        // signature's reference to the body resolves.
        return run({"xmlsec1", "--verify", "--pubkey-cert-pem", m_dir.file("token.pem"), "--id-attr:Id",
                    std::string(eet::ns::kSoap) + ":Body", m_dir.file("msg.xml")})
            .status;
    }
    eettest::TempDir m_dir;
};

// A message of the component, the same for both verifiers.
std::string sampleMessage()
{
    eet::Klient k;
    configure(k);
    k.SetParam("T_Zakl_DPH1", "100.00");
    k.SetParam("T_DPH1", "21.00");
    // With -5 the total is 100.00 + 21.00 - 5.00 = 116.00, the amount changed below.
    k.SetParam("T_Cerp_Zuct", "-5");
    k.Prepare(true, "0/6460/ZQ42", "2016-08-05T00:30:12+02:00", "2016-08-05T00:30:15+02:00", "116.00");
    return k.GetXML();
}

TEST_F(Message, VerifiesWithXmlsec1)
{
    const std::string xml = sampleMessage();
    EXPECT_EQ(xmlsec1Verify(xml), 0);

    // The verifier is not blind: a changed amount breaks the signature.
    std::string changed =
        std::regex_replace(xml, std::regex("celk_trzba=\"116.00\""), "celk_trzba=\"117.00\"");
    ASSERT_NE(changed, xml);
    EXPECT_NE(xmlsec1Verify(changed), 0);
}

// Against the official XSD, so only where the published material is present.
TEST_F(Message, ValidatesAgainstOfficialSchema)
{
    REQUIRE_SHARED_EET();
    const std::string xml = sampleMessage();
    EXPECT_EQ(xmllint(trzbaDocument(xml)), 0);

    // The schema is not blind: a bad value breaks it.
    std::string badRezim = std::regex_replace(trzbaDocument(xml), std::regex("rezim=\"0\""), "rezim=\"2\"");
    EXPECT_NE(xmllint(badRezim), 0);
}

TEST_F(Message, HeaderAndDataCarryTheGivenValues)
{
    eet::Klient k;
    configure(k);
    k.SetMode(1);
    k.SetVerification(true);
    // false as the first argument gives prvni_zaslani false. SetMode(1) gives rezim 1, and the
    // total 150 comes out as 150.00.
    k.Prepare(false, "24-0001", "2016-08-05T00:30:12+02:00", "2016-08-05T00:31:00+02:00", "150");
    Parsed p = parse(k.GetXML());
    EXPECT_EQ(eet::attribute(p.hlavicka, "uuid_zpravy"), k.GetUUID());
    EXPECT_EQ(eet::attribute(p.hlavicka, "dat_odesl"), "2016-08-05T00:31:00+02:00");
    EXPECT_EQ(eet::attribute(p.hlavicka, "prvni_zaslani"), "false");
    EXPECT_EQ(eet::attribute(p.hlavicka, "overeni"), "true");
    EXPECT_EQ(eet::attribute(p.data, "dic_popl"), "CZ1212121218");
    EXPECT_EQ(eet::attribute(p.data, "id_provoz"), "273");
    EXPECT_EQ(eet::attribute(p.data, "id_pokl"), "/5546/RO24");
    EXPECT_EQ(eet::attribute(p.data, "porad_cis"), "24-0001");
    EXPECT_EQ(eet::attribute(p.data, "celk_trzba"), "150.00");
    EXPECT_EQ(eet::attribute(p.data, "rezim"), "1");
    xmlNode* kody = eet::childElement(p.trzba, "KontrolniKody", eet::ns::kEet);
    EXPECT_EQ(eet::textContent(eet::childElement(kody, "pkp", eet::ns::kEet)), k.GetPKP());
    EXPECT_EQ(eet::textContent(eet::childElement(kody, "bkp", eet::ns::kEet)), k.GetBKP());
    if (!eettest::sharedEet().empty()) { // the official XSD, where the published material is present
        EXPECT_EQ(xmllint(trzbaDocument(k.GetXML())), 0);
    }
}

TEST_F(Message, EachParameterFillsItsAttributeAndZeroesAreLeftOut)
{
    // For parameter i, all parameters are set to 0.00 and only the i-th to (i+1).5. For example
    // the third gets 3.5 and must appear as 3.50, while every zero parameter must be missing from
    // Data.
    for (std::size_t i = 0; i < eet::Klient::kParams.size(); ++i) {
        eet::Klient k;
        configure(k);
        for (const auto& [name, attr] : eet::Klient::kParams)
            k.SetParam(name, "0.00");
        const auto& [name, attr] = eet::Klient::kParams[i];
        k.SetParam(name, std::to_string(i + 1) + ".5");
        k.Prepare(true, "1", "2016-08-05T00:30:12+02:00", "2016-08-05T00:30:12+02:00", "10.00");
        Parsed p = parse(k.GetXML());
        for (const auto& [otherName, otherAttr] : eet::Klient::kParams) {
            if (otherAttr == attr)
                EXPECT_EQ(eet::attribute(p.data, attr), std::to_string(i + 1) + ".50") << name;
            else
                EXPECT_FALSE(eet::hasAttribute(p.data, otherAttr)) << name << " also set " << otherAttr;
        }
    }
}

TEST_F(Message, EverySendGetsAFreshUuidV4)
{
    eet::Klient k;
    configure(k);
    std::set<std::string> seen;
    // UUID v4: version nibble 4, and variant nibble 8, 9, a or b.
    std::regex v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    for (int i = 0; i < 5; ++i) {
        k.Prepare(true, "1", "2016-08-05T00:30:12+02:00", "", "1.00");
        EXPECT_TRUE(std::regex_match(k.GetUUID(), v4)) << k.GetUUID();
        seen.insert(k.GetUUID());
    }
    EXPECT_EQ(seen.size(), 5u);
}

TEST_F(Message, BadFieldsThrowNamingTheFieldAndLeaveNoResults)
{
    struct Bad {
        const char* what;
        std::function<void(eet::Klient&)> setup;
        const char* number;
        const char* time;
        const char* total;
        const char* mention;
    };
    // Each case breaks one field: a short DIČ, premises 0, a register id that is refused, an empty
    // number, a time that is not ISO, a total of 100000000, a tax with three decimals, and mode 2.
    // The error must name the matching attribute.
    const std::vector<Bad> cases = {
        {"DIČ", [](eet::Klient& k) { k.DIC("CZ12"); }, "1", "2016-08-05T00:30:12", "1", "dic_popl"},
        {"provozovna", [](eet::Klient& k) { k.IDProvoz("0"); }, "1", "2016-08-05T00:30:12", "1", "id_provoz"},
        {"pokladna", [](eet::Klient& k) { k.IDPokl("pokladna č. 1"); }, "1", "2016-08-05T00:30:12", "1",
         "id_pokl"},
        {"číslo", [](eet::Klient&) {}, "", "2016-08-05T00:30:12", "1", "porad_cis"},
        {"čas", [](eet::Klient&) {}, "1", "05.08.2016 00:30", "1", "dat_trzby"},
        {"celkem", [](eet::Klient&) {}, "1", "2016-08-05T00:30:12", "100000000", "celk_trzba"},
        {"parametr", [](eet::Klient& k) { k.SetParam("T_DPH2", "1.234"); }, "1", "2016-08-05T00:30:12", "1",
         "dan2"},
        {"režim", [](eet::Klient& k) { k.SetMode(2); }, "1", "2016-08-05T00:30:12", "1", "rezim"},
    };
    for (const Bad& c : cases) {
        eet::Klient k;
        configure(k);
        c.setup(k);
        try {
            k.Prepare(true, c.number, c.time, "", c.total);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const eet::Chyba& e) {
            EXPECT_NE(std::string(e.what()).find(c.mention), std::string::npos) << e.what();
        }
        // After the throw, no XML and no PKP from the failed call remain.
        EXPECT_EQ(k.GetXML(), "") << c.what;
        EXPECT_EQ(k.GetPKP(), "") << c.what;
    }
}

TEST_F(Message, MessageOverTwelveKilobytesIsRefused)
{
    // A certificate with a large extension makes the token, and so the message, too big.
    std::string comment(9000, 'x');
    // 9000 bytes in an nsComment grow by about 4/3 once base64-encoded into the token, to roughly
    // 12 000 characters, which alone passes the 12 kB limit.
    ASSERT_EQ(run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                   m_dir.file("big.key"), "-out", m_dir.file("big.crt"), "-subj", "/CN=CZ1212121218", "-days",
                   "30", "-addext", "nsComment=" + comment})
                  .status,
              0);
    // The PKCS#12 password x is then given to the client through CertHeslo.
    ASSERT_EQ(run({"openssl", "pkcs12", "-export", "-inkey", m_dir.file("big.key"), "-in",
                   m_dir.file("big.crt"), "-passout", "pass:x", "-out", m_dir.file("big.p12")})
                  .status,
              0);
    eet::Klient k;
    configure(k);
    k.CertSb(m_dir.file("big.p12"));
    k.CertHeslo("x");
    try {
        k.Prepare(true, "1", "2016-08-05T00:30:12+02:00", "", "1.00");
        ADD_FAILURE() << "a message of " << k.GetXML().size() << " bytes was accepted";
    } catch (const eet::Chyba& e) {
        EXPECT_NE(std::string(e.what()).find("12 kB"), std::string::npos) << e.what();
    }
}

} // namespace
