// EET 2.0 (interface 4) messages: choosing the interface, building Hlavicka and Data from the
// caller's values, the signature layout of the published samples, the format rules, the
// answers typed from the interface description, the certificates.

#include "support.h"

#include "eetclient/answer.h"
#include "eetclient/eetclient.h"
#include "eetclient/formats.h"
#include "eetclient/transport.h"
#include "eetclient/wssecurity.h"

#include <gtest/gtest.h>

#include <libxml/tree.h>

#include <functional>
#include <map>
#include <regex>

namespace
{

using eettest::run;
using Attributes = std::map<std::string, std::string>;

// Builds a map from each attribute's local name to its value, read through eet::attribute without
// a namespace. A null node gives an empty map rather than a crash. Because std::map orders its
// keys, two maps compare equal whatever order the attributes had in the document, which is what
// the attribute-by-attribute comparisons below rely on.
Attributes attributesOf(xmlNode* node)
{
    Attributes out;
    for (xmlAttr* a = node ? node->properties : nullptr; a; a = a->next)
        out[reinterpret_cast<const char*>(a->name)] =
            eet::attribute(node, reinterpret_cast<const char*>(a->name));
    return out;
}

// The three node pointers point into doc, so they are usable only while this Parsed still holds
// doc. Any of them stays null when parsing or the lookup fails.
struct Parsed {
    eet::XmlDocPtr doc;
    xmlNode* trzba = nullptr;
    xmlNode* hlavicka = nullptr;
    xmlNode* data = nullptr;
};

// A Trzba of interface 4, inside a SOAP envelope or as the document element.
Parsed parseTrzba(const std::string& xml)
{
    Parsed p;
    p.doc = eet::parseXml(xml);
    // EXPECT rather than ASSERT because gtest's fatal assertions can only be used in functions
    // returning void. The caller gets a Parsed with null nodes instead.
    EXPECT_TRUE(p.doc);
    if (!p.doc)
        return p;
    xmlNode* root = xmlDocGetRootElement(p.doc.get());
    // A root named Trzba (its namespace is not checked) means a bare message such as a typed
    // example. Otherwise the Trzba is looked up as a child of the SOAP Body.
    p.trzba = xmlStrEqual(root->name, reinterpret_cast<const xmlChar*>("Trzba"))
                  ? root
                  : eet::childElement(eet::soapBody(p.doc.get()), "Trzba", eet::ns::kEet4);
    p.hlavicka = eet::childElement(p.trzba, "Hlavicka", eet::ns::kEet4);
    p.data = eet::childElement(p.trzba, "Data", eet::ns::kEet4);
    // Only the first 300 characters of the input are printed, to keep failure output short.
    EXPECT_TRUE(p.hlavicka && p.data) << xml.substr(0, 300);
    return p;
}

// The Trzba element on its own, as a document for xmllint --schema.
std::string trzbaDocument(const std::string& xml)
{
    Parsed p = parseTrzba(xml);
    // Copies the Trzba subtree recursively (the 1) into a new document. xmlReconciliateNs then
    // adds declarations for namespaces that were declared only on the envelope's ancestors, so the
    // copy stands alone for schema validation.
    eet::XmlDocPtr doc(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    xmlDocSetRootElement(doc.get(), xmlDocCopyNode(p.trzba, doc.get(), 1));
    xmlReconciliateNs(doc.get(), xmlDocGetRootElement(doc.get()));
    xmlChar* buf = nullptr;
    int len = 0;
    // libxml allocates the dump buffer, so it is copied into a std::string and released with
    // xmlFree.
    xmlDocDumpMemoryEnc(doc.get(), &buf, &len, "UTF-8");
    std::string out(reinterpret_cast<char*>(buf), static_cast<std::size_t>(len));
    xmlFree(buf);
    return out;
}

// The layout of the WS-Security header and the body element: element names in document order
// with their algorithm and prefix-list attributes and which attributes they carry, without
// identifiers, digests, signature values or the certificate.
std::string securityShape(const std::string& xml)
{
    // A parse failure gives a fixed marker string instead of throwing, so the shape comparison
    // simply reports a mismatch.
    eet::XmlDocPtr doc = eet::parseXml(xml);
    if (!doc)
        return "not XML";
    std::string out;
    // Held in a std::function so that the lambda can call itself for child elements.
    std::function<void(xmlNode*, int)> walk = [&](xmlNode* n, int depth) {
        for (; n; n = n->next) {
            if (n->type != XML_ELEMENT_NODE)
                continue;
            // One line per element: two spaces per depth level, then the namespace URI and the
            // local name. For example, a Header under the root Envelope is indented by two spaces.
            out += std::string(static_cast<std::size_t>(depth) * 2, ' ') +
                   (n->ns ? reinterpret_cast<const char*>(n->ns->href) : "") + " " +
                   reinterpret_cast<const char*>(n->name);
            // Every attribute is listed by name, but a value is recorded only for the four
            // algorithm and type attributes. Ids, digests, signature values and the token text
            // therefore never enter the shape, and two differently signed messages can compare
            // equal.
            for (xmlAttr* a = n->properties; a; a = a->next) {
                std::string name = reinterpret_cast<const char*>(a->name);
                out += " @" + name;
                if (name == "Algorithm" || name == "PrefixList" || name == "ValueType" ||
                    name == "EncodingType")
                    out += "=" + eet::attribute(n, name.c_str(),
                                                a->ns ? reinterpret_cast<const char*>(a->ns->href) : nullptr);
            }
            out += "\n";
            // Elements in the interface 4 namespace are listed but not entered. Hlavicka and Data
            // therefore stay out of the shape, and only the Trzba line shows.
            if (!(n->ns && xmlStrEqual(n->ns->href, reinterpret_cast<const xmlChar*>(eet::ns::kEet4))))
                walk(n->children, depth + 1);
        }
    };
    walk(xmlDocGetRootElement(doc.get()), 0);
    return out;
}

// Each test gets a fresh TempDir, and the helpers reuse fixed file names inside it, so each call
// overwrites the files of the previous call.
class V4 : public ::testing::Test
{
  protected:
    // Returns xmllint's exit status, where 0 means the document validated against EETXMLSchema.xsd
    // from the shared directory. The result of run() is reduced to its status.
    int xmllint(const std::string& document)
    {
        eettest::writeFile(m_dir.file("trzba.xml"), document);
        return run({"xmllint", "--noout", "--schema", eettest::sharedEet2() + "/schema/EETXMLSchema.xsd",
                    m_dir.file("trzba.xml")})
            .status;
    }
    // xmlsec1 with the certificate the message carries, taken out by openssl.
    int xmlsec1Verify(const std::string& xml)
    {
        std::smatch m;
        // Takes the base64 text of the BinarySecurityToken. The [^>]*> skips the element's
        // attributes, and the capture stops at the next tag.
        EXPECT_TRUE(std::regex_search(xml, m, std::regex("BinarySecurityToken[^>]*>([^<]+)<")));
        eettest::writeFile(m_dir.file("token.b64"), m[1].str());
        // -A makes openssl read the base64 as a single line without line breaks.
        EXPECT_EQ(run({"openssl", "base64", "-d", "-A", "-in", m_dir.file("token.b64"), "-out",
                       m_dir.file("token.der")})
                      .status,
                  0);
        // The token is DER, but --pubkey-cert-pem expects PEM, so the certificate is converted
        // first.
        EXPECT_EQ(run({"openssl", "x509", "-inform", "DER", "-in", m_dir.file("token.der"), "-out",
                       m_dir.file("token.pem")})
                      .status,
                  0);
        eettest::writeFile(m_dir.file("msg.xml"), xml);
        // --id-attr:Id names Id as the ID attribute of the SOAP Body element. Without it xmlsec1
        // could not resolve the Reference URI "#..." that points at the Body.
        return run({"xmlsec1", "--verify", "--pubkey-cert-pem", m_dir.file("token.pem"), "--id-attr:Id",
                    std::string(eet::ns::kSoap) + ":Body", m_dir.file("msg.xml")})
            .status;
    }
    eettest::TempDir m_dir;
};

// Sets interface 4 explicitly and loads the demo certificate made for the same EIČ, with password
// "demo". Tests that need other values call the setters again afterwards.
void configureDemo(eet::Klient& k, const std::string& eic = "CZ00000019")
{
    k.SetProtocol(4);
    k.DIC(eic);
    k.CertSb(eettest::demoCertV4(eic).p12);
    k.CertHeslo("demo");
    k.IDProvoz("303");
    k.IDPokl("/5604/MA65");
}

// Builds the message for the values of a Trzba (sample or typed example) with the given
// certificate; the UUID and both times are taken over so that everything can be compared.
std::string buildLike(const Parsed& sample, const std::string& p12, const std::string& password)
{
    // operator[] on these local maps yields an empty string for attributes the sample lacks. The
    // boolean attributes compare against "true", so an absent one becomes false.
    Attributes h = attributesOf(sample.hlavicka), d = attributesOf(sample.data);
    eet::Klient k;
    // No SetProtocol call is made here: this endpoint alone selects interface 4, as the
    // EndpointChoosesTheInterface table shows.
    k.SetURL("https://pg.trzbyeet.gov.cz/eet/services/EETServiceSOAP/v4");
    k.CertSb(p12);
    k.CertHeslo(password);
    k.SetUUID(h["uuid_zpravy"]);
    k.SetVerification(h["overeni"] == "true");
    k.DIC(d["eic_popl"]);
    k.EICPoverujiciho(d["eic_poverujiciho"]);
    k.PovereniVicePopl(d["povereni_vice_popl"] == "true");
    k.IDProvoz(d["id_jednotky"]);
    k.IDPokl(d["id_pokl"]);
    // The two optional amounts are set only when the sample carries them, so an absent attribute
    // stays absent in the rebuilt message and the map comparison holds.
    if (d.count("urceno_cerp_zuct"))
        k.SetParam("T_Urc_Cerp", d["urceno_cerp_zuct"]);
    if (d.count("cerp_zuct"))
        k.SetParam("T_Cerp_Zuct", d["cerp_zuct"]);
    // What a till of version 3 also hands in: accepted, never sent.
    k.SetParam("T_Zakl_DPH1", "100.00");
    k.SetParam("T_DPH1", "21.00");
    // Like the VAT values above, the mode is accepted under interface 4 but produces no rezim
    // attribute (see the "mode not sent" row of FormatRules).
    k.SetMode(1);
    // The sample's own dat_odesl is passed as the send time, so that it is reproduced exactly and
    // not replaced.
    k.Prepare(h["prvni_zaslani"] == "true", d["porad_cis"], d["dat_trzby"], h["dat_odesl"], d["celk_trzba"]);
    EXPECT_EQ(k.GetProtocol(), 4);
    // Interface 4 yields neither PKP nor BKP; FormatRules also checks that no KontrolniKody
    // element appears.
    EXPECT_EQ(k.GetPKP(), "");
    EXPECT_EQ(k.GetBKP(), "");
    return k.GetXML();
}

TEST(V4Protocol, EndpointChoosesTheInterface)
{
    // A host of trzbyeet.gov.cz or any subdomain of it, in any letter case and with or without a
    // port, gives 4. On the local test server only a path ending in v4 (also with a trailing slash
    // or ?wsdl) gives 4, so v40 gives 3. The domain appearing inside a path or as the start of
    // another host also gives 3.
    const std::vector<std::pair<std::string, int>> cases = {
        {"https://pg.trzbyeet.gov.cz/eet/services/EETServiceSOAP/v4", 4},
        {"https://pg.trzbyeet.gov.cz:443/eet/services/EETServiceSOAP/v4", 4},
        {"https://trzbyeet.gov.cz/eet/services/EETServiceSOAP/v4", 4},
        {"https://TrzbyEET.gov.cz/eet/services/EETServiceSOAP", 4},
        {"https://pg.trzbyeet.gov.cz/", 4},
        {"https://pg.eet.cz/eet/services/EETServiceSOAP/v3", 3},
        {"https://prod.eet.cz/eet/services/EETServiceSOAP/v3", 3},
        {"http://127.0.0.1:8780/eet/services/EETServiceSOAP/v4", 4},
        {"http://127.0.0.1:8780/eet/services/EETServiceSOAP/v4/", 4},
        {"http://127.0.0.1:8780/eet/services/EETServiceSOAP/v4?wsdl", 4},
        {"http://127.0.0.1:8780/eet/services/EETServiceSOAP/v3", 3},
        {"http://127.0.0.1:8780/eet/services/EETServiceSOAP/v40", 3},
        {"https://example.cz/trzbyeet.gov.cz/v3", 3},
        {"https://trzbyeet.gov.cz.example.cz/eet", 3},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(eet::protocolForUrl(url), expected) << url;
}

TEST_F(V4, SetterOverridesTheEndpointAndTheMessageFollows)
{
    // setter 0 leaves the choice to the URL, and an empty URL then gives 3. A nonzero setter wins
    // over the URL in either direction.
    struct Case {
        std::string url;
        int setter;
        int expected;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:1/eet/services/EETServiceSOAP/v4", 0, 4},
        {"http://127.0.0.1:1/eet/services/EETServiceSOAP/v3", 0, 3},
        {"", 0, 3},
        {"http://127.0.0.1:1/eet/services/EETServiceSOAP/v3", 4, 4},
        {"http://127.0.0.1:1/eet/services/EETServiceSOAP/v4", 3, 3},
        {"", 4, 4},
    };
    for (const Case& c : cases) {
        eet::Klient k;
        configureDemo(k);
        // The protocol is set before the URL, and the rows still expect the setter's value, so a
        // later SetURL does not override an explicit choice.
        k.SetProtocol(c.setter);
        k.SetURL(c.url);
        k.Prepare(true, "1", "2026-07-01T10:00:00+02:00", "2026-07-01T10:00:01+02:00", "1.00");
        EXPECT_EQ(k.GetProtocol(), c.expected) << c.url << " / " << c.setter;
        // Each message must contain its own interface's namespace and not the other one's.
        const bool v4 = k.GetXML().find(eet::ns::kEet4) != std::string::npos;
        const bool v3 = k.GetXML().find(eet::ns::kEet) != std::string::npos;
        EXPECT_EQ(v4, c.expected == 4) << c.url;
        EXPECT_EQ(v3, c.expected == 3) << c.url;
        // Only the interface 3 message computes a PKP.
        EXPECT_EQ(k.GetPKP().empty(), c.expected == 4) << c.url;
    }
    eet::Klient k;
    // SetProtocol reports an unsupported interface by returning 1 and an accepted one by returning
    // 0.
    EXPECT_EQ(k.SetProtocol(5), 1);
    EXPECT_EQ(k.SetProtocol(4), 0);
}

TEST_F(V4, EachOfficialSampleIsRebuiltAttributeByAttributeValidAndVerifiable)
{
    REQUIRE_SHARED_EET2();
    // The three EIČs that have both a published sample request and a playground certificate in the
    // shared directory.
    for (const std::string eic : {"CZ00000019", "CZ683555118", "CZ8551015704"}) {
        SCOPED_TRACE(eic);
        const std::string sampleXml =
            eettest::readFile(eettest::sharedEet2() + "/samples/" + eic + ".eet.v4.req.xml");
        ASSERT_FALSE(sampleXml.empty());
        Parsed sample = parseTrzba(sampleXml);
        const std::string xml =
            buildLike(sample, eettest::playgroundCertV4(eic), eettest::playgroundPasswordV4());
        Parsed ours = parseTrzba(xml);
        // Equal maps mean every attribute has the same name and value, with none missing and none
        // extra.
        EXPECT_EQ(attributesOf(ours.hlavicka), attributesOf(sample.hlavicka));
        EXPECT_EQ(attributesOf(ours.data), attributesOf(sample.data));
        EXPECT_EQ(xmllint(trzbaDocument(xml)), 0);
        EXPECT_EQ(xmlsec1Verify(xml), 0);
        // The header is laid out as in the sample, and the key is the one that signed it.
        EXPECT_EQ(securityShape(xml), securityShape(sampleXml));
        std::smatch a, b;
        std::regex token("BinarySecurityToken[^>]*>([^<]+)<");
        ASSERT_TRUE(std::regex_search(xml, a, token));
        ASSERT_TRUE(std::regex_search(sampleXml, b, token));
        // Identical token text means the message carries the very certificate the sample was
        // signed with.
        EXPECT_EQ(a[1].str(), b[1].str());

        // The verifiers are not blind: a changed amount breaks the signature, a bad value the schema.
        std::string changed =
            std::regex_replace(xml, std::regex("celk_trzba=\"([0-9]+)\\.00\""), "celk_trzba=\"$1.01\"");
        ASSERT_NE(changed, xml);
        EXPECT_NE(xmlsec1Verify(changed), 0);
        // Inserting 0 at the start of the id_jednotky value gives a leading zero, for example 303
        // becomes 0303, which the schema must refuse.
        EXPECT_NE(
            xmllint(std::regex_replace(trzbaDocument(xml), std::regex("id_jednotky=\""), "id_jednotky=\"0")),
            0);
    }
}

TEST_F(V4, TypedVerificationModeExampleIsRebuiltAttributeByAttribute)
{
    REQUIRE_SHARED_EET2();
    const std::string example =
        eettest::readFile(eettest::sharedEet2() + "/answers/trzba-verification-mode.xml");
    Parsed sample = parseTrzba(example);
    // ASSERT here because parseTrzba only records a failure and would leave data null.
    ASSERT_TRUE(sample.data);
    const std::string xml =
        buildLike(sample, eettest::playgroundCertV4("CZ8551015704"), eettest::playgroundPasswordV4());
    Parsed ours = parseTrzba(xml);
    EXPECT_EQ(attributesOf(ours.hlavicka), attributesOf(sample.hlavicka));
    EXPECT_EQ(attributesOf(ours.data), attributesOf(sample.data));
    EXPECT_EQ(xmllint(trzbaDocument(xml)), 0);
    // The typed example itself must also satisfy the schema, not just the message rebuilt from it.
    EXPECT_EQ(xmllint(example), 0);
}

TEST_F(V4, OwnCertificateMessageHasTheSampleLayoutAndVerifies)
{
    eet::Klient k;
    configureDemo(k, "CZ683555118");
    k.EICPoverujiciho("CZ00000019");
    k.PovereniVicePopl(true);
    k.SetParam("T_Urc_Cerp", "25");
    k.SetParam("T_Cerp_Zuct", "302");
    // The total 32277 is sent as 32277.00, which is the text the replacement below looks for.
    k.Prepare(true, "00/3115/HO47", "2026-07-01T11:00:10+02:00", "2026-07-01T11:00:12+02:00", "32277");
    const std::string xml = k.GetXML();
    EXPECT_EQ(xmlsec1Verify(xml), 0);
    std::string changed =
        std::regex_replace(xml, std::regex("celk_trzba=\"32277.00\""), "celk_trzba=\"32278.00\"");
    ASSERT_NE(changed, xml);
    EXPECT_NE(xmlsec1Verify(changed), 0);
    // Only the body is signed, with exclusive c14n and the prefix lists of the samples; no Timestamp.
    const std::string shape = securityShape(xml);
    EXPECT_NE(shape.find("PrefixList=soapenv v4"), std::string::npos) << shape;
    EXPECT_NE(shape.find("PrefixList=v4"), std::string::npos) << shape;
    EXPECT_EQ(shape.find("Timestamp"), std::string::npos) << shape;
    EXPECT_EQ(shape.find("mustUnderstand"), std::string::npos) << shape;
    std::smatch refs;
    std::string rest = xml;
    int references = 0;
    // Counts the signature references, continuing each search after the previous match. Every
    // reference must name the wsu:Id of soapenv:Body, and exactly one must exist. The patterns
    // rely on the ds, soapenv and wsu prefixes.
    while (std::regex_search(rest, refs, std::regex("<ds:Reference URI=\"#([^\"]+)\""))) {
        ++references;
        EXPECT_TRUE(
            std::regex_search(xml, std::regex("<soapenv:Body[^>]* wsu:Id=\"" + refs[1].str() + "\"")));
        rest = refs.suffix();
    }
    EXPECT_EQ(references, 1);
    // The schema check and the sample comparison need the shared directory, so they run only when
    // it is present.
    if (!eettest::sharedEet2().empty()) {
        EXPECT_EQ(xmllint(trzbaDocument(xml)), 0);
        EXPECT_EQ(securityShape(xml), securityShape(eettest::readFile(
                                          eettest::sharedEet2() + "/samples/CZ683555118.eet.v4.req.xml")));
    }
}

// Every format rule of interface 4 with good and bad values. A good row names the attribute and
// the value the message must carry (nullptr: the attribute is left out); a bad row names the
// text the refusal must mention.
TEST_F(V4, FormatRules)
{
    // The rows below are aggregate-initialized in field order. A good row fills attribute and
    // expected, and a bad row leaves both null and fills refusal. Rows pass an empty send time,
    // which Prepare accepts.
    struct Row {
        const char* what;
        std::function<void(eet::Klient&)> setup;
        std::string number = "1";
        std::string saleTime = "2026-07-01T10:00:00+02:00";
        std::string sendTime = "2026-07-01T10:00:01+02:00";
        std::string total = "1.00";
        const char* attribute = nullptr; // good row: attribute to look at
        const char* expected = nullptr;  // good row: its value, nullptr = absent
        const char* refusal = nullptr;   // bad row: what the error must mention
    };
    auto none = [](eet::Klient&) {};
    // Each factory captures its value by copy, so the returned setter stays valid after the row
    // table is built.
    auto dic = [](std::string v) { return [v](eet::Klient& k) { k.DIC(v); }; };
    auto unit = [](std::string v) { return [v](eet::Klient& k) { k.IDProvoz(v); }; };
    auto pokl = [](std::string v) { return [v](eet::Klient& k) { k.IDPokl(v); }; };
    auto param = [](std::string n, std::string v) { return [n, v](eet::Klient& k) { k.SetParam(n, v); }; };
    auto pov = [](std::string v) { return [v](eet::Klient& k) { k.EICPoverujiciho(v); }; };
    // Worked cases: id_jednotky 000303 is sent as 303, celk_trzba 007.5 as 7.50, -0.00 as 0.00,
    // and an amount of 0 for urceno_cerp_zuct is still sent as 0.00.
    const std::vector<Row> rows = {
        // eic_popl: CZ and 8 to 10 digits
        {"eic 8", dic("CZ12345678"), "1", "2026-07-01T10:00:00+02:00", "", "1", "eic_popl", "CZ12345678"},
        {"eic 10", dic("CZ1234567890"), "1", "2026-07-01T10:00:00+02:00", "", "1", "eic_popl",
         "CZ1234567890"},
        {"eic 7", dic("CZ1234567"), "1", "2026-07-01T10:00:00+02:00", "", "1", nullptr, nullptr, "eic_popl"},
        {"eic 11", dic("CZ12345678901"), "1", "2026-07-01T10:00:00+02:00", "", "1", nullptr, nullptr,
         "eic_popl"},
        {"eic lower", dic("cz12345678"), "1", "2026-07-01T10:00:00+02:00", "", "1", nullptr, nullptr,
         "eic_popl"},
        {"eic SK", dic("SK12345678"), "1", "2026-07-01T10:00:00+02:00", "", "1", nullptr, nullptr,
         "eic_popl"},
        {"eic empty", dic(""), "1", "2026-07-01T10:00:00+02:00", "", "1", nullptr, nullptr, "eic_popl"},
        // eic_poverujiciho: same shape, optional, never empty
        {"pov good", pov("CZ00000019"), "1", "2026-07-01T10:00:00+02:00", "", "1", "eic_poverujiciho",
         "CZ00000019"},
        {"pov empty", pov(""), "1", "2026-07-01T10:00:00+02:00", "", "1", "eic_poverujiciho", nullptr},
        {"pov bad", pov("CZ0000001X"), "1", "2026-07-01T10:00:00+02:00", "", "1", nullptr, nullptr,
         "eic_poverujiciho"},
        // povereni_vice_popl: only when true
        {"vice true", [](eet::Klient& k) { k.PovereniVicePopl(true); }, "1", "2026-07-01T10:00:00+02:00", "",
         "1", "povereni_vice_popl", "true"},
        {"vice false", none, "1", "2026-07-01T10:00:00+02:00", "", "1", "povereni_vice_popl", nullptr},
        // id_jednotky: 1..999999999 without leading zeros
        {"unit 1", unit("1"), "1", "2026-07-01T10:00:00+02:00", "", "1", "id_jednotky", "1"},
        {"unit max", unit("999999999"), "1", "2026-07-01T10:00:00+02:00", "", "1", "id_jednotky",
         "999999999"},
        {"unit zeros", unit("000303"), "1", "2026-07-01T10:00:00+02:00", "", "1", "id_jednotky", "303"},
        {"unit 0", unit("0"), "1", "2026-07-01T10:00:00+02:00", "", "1", nullptr, nullptr, "id_jednotky"},
        {"unit over", unit("1000000000"), "1", "2026-07-01T10:00:00+02:00", "", "1", nullptr, nullptr,
         "id_jednotky"},
        {"unit letter", unit("30a"), "1", "2026-07-01T10:00:00+02:00", "", "1", nullptr, nullptr,
         "id_jednotky"},
        {"unit negative", unit("-3"), "1", "2026-07-01T10:00:00+02:00", "", "1", nullptr, nullptr,
         "id_jednotky"},
        {"unit empty", unit(""), "1", "2026-07-01T10:00:00+02:00", "", "1", nullptr, nullptr, "id_jednotky"},
        // id_pokl: 1..20 of 0-9 a-z A-Z . , : ; / # - _ space
        {"pokl chars", pokl("a.,:;/#-_ Z9"), "1", "2026-07-01T10:00:00+02:00", "", "1", "id_pokl",
         "a.,:;/#-_ Z9"},
        {"pokl 20", pokl(std::string(20, 'P')), "1", "2026-07-01T10:00:00+02:00", "", "1", "id_pokl",
         "PPPPPPPPPPPPPPPPPPPP"},
        {"pokl 21", pokl(std::string(21, 'P')), "1", "2026-07-01T10:00:00+02:00", "", "1", nullptr, nullptr,
         "id_pokl"},
        {"pokl diacritics", pokl("pokladna č. 1"), "1", "2026-07-01T10:00:00+02:00", "", "1", nullptr,
         nullptr, "id_pokl"},
        {"pokl pipe", pokl("a|b"), "1", "2026-07-01T10:00:00+02:00", "", "1", nullptr, nullptr, "id_pokl"},
        {"pokl empty", pokl(""), "1", "2026-07-01T10:00:00+02:00", "", "1", nullptr, nullptr, "id_pokl"},
        // porad_cis: 1..25 of the same characters
        {"porad 25", none, std::string(25, '7'), "2026-07-01T10:00:00+02:00", "", "1", "porad_cis",
         "7777777777777777777777777"},
        {"porad 26", none, std::string(26, '7'), "2026-07-01T10:00:00+02:00", "", "1", nullptr, nullptr,
         "porad_cis"},
        {"porad star", none, "1*2", "2026-07-01T10:00:00+02:00", "", "1", nullptr, nullptr, "porad_cis"},
        {"porad empty", none, "", "2026-07-01T10:00:00+02:00", "", "1", nullptr, nullptr, "porad_cis"},
        // amounts: two decimals, no leading zeros, |x| < 100 000 000, never -0.00
        {"total int", none, "1", "2026-07-01T10:00:00+02:00", "", "121", "celk_trzba", "121.00"},
        {"total max", none, "1", "2026-07-01T10:00:00+02:00", "", "99999999.99", "celk_trzba", "99999999.99"},
        {"total min", none, "1", "2026-07-01T10:00:00+02:00", "", "-99999999.99", "celk_trzba",
         "-99999999.99"},
        {"total zeros", none, "1", "2026-07-01T10:00:00+02:00", "", "007.5", "celk_trzba", "7.50"},
        {"total -0", none, "1", "2026-07-01T10:00:00+02:00", "", "-0.00", "celk_trzba", "0.00"},
        {"total -0.01", none, "1", "2026-07-01T10:00:00+02:00", "", "-0.01", "celk_trzba", "-0.01"},
        {"total over", none, "1", "2026-07-01T10:00:00+02:00", "", "100000000", nullptr, nullptr,
         "celk_trzba"},
        {"total 3 dec", none, "1", "2026-07-01T10:00:00+02:00", "", "1.234", nullptr, nullptr, "celk_trzba"},
        {"total text", none, "1", "2026-07-01T10:00:00+02:00", "", "sto", nullptr, nullptr, "celk_trzba"},
        {"total empty", none, "1", "2026-07-01T10:00:00+02:00", "", "", nullptr, nullptr, "celk_trzba"},
        {"urc", param("T_Urc_Cerp", "25"), "1", "2026-07-01T10:00:00+02:00", "", "1", "urceno_cerp_zuct",
         "25.00"},
        {"urc zero is sent", param("T_Urc_Cerp", "0"), "1", "2026-07-01T10:00:00+02:00", "", "1",
         "urceno_cerp_zuct", "0.00"},
        {"urc absent", none, "1", "2026-07-01T10:00:00+02:00", "", "1", "urceno_cerp_zuct", nullptr},
        {"urc bad", param("T_Urc_Cerp", "1.234"), "1", "2026-07-01T10:00:00+02:00", "", "1", nullptr, nullptr,
         "urceno_cerp_zuct"},
        {"cerp", param("T_Cerp_Zuct", "-302"), "1", "2026-07-01T10:00:00+02:00", "", "1", "cerp_zuct",
         "-302.00"},
        {"cerp bad", param("T_Cerp_Zuct", "100000000"), "1", "2026-07-01T10:00:00+02:00", "", "1", nullptr,
         nullptr, "cerp_zuct"},
        // VAT parameters and the mode are accepted and not sent
        {"vat not sent", param("T_Zakl_DPH1", "100"), "1", "2026-07-01T10:00:00+02:00", "", "1", "zakl_dan1",
         nullptr},
        {"vat not checked", param("T_DPH1", "nonsense"), "1", "2026-07-01T10:00:00+02:00", "", "1", "dan1",
         nullptr},
        {"mode not sent", [](eet::Klient& k) { k.SetMode(1); }, "1", "2026-07-01T10:00:00+02:00", "", "1",
         "rezim", nullptr},
        // times: with their offset, Z kept, a local time gets its real offset
        {"sale Z", none, "1", "2026-07-01T09:02:18Z", "", "1", "dat_trzby", "2026-07-01T09:02:18Z"},
        {"sale offset", none, "1", "2027-01-07T22:01:00+01:00", "", "1", "dat_trzby",
         "2027-01-07T22:01:00+01:00"},
        {"sale date only", none, "1", "2026-07-01", "", "1", nullptr, nullptr, "dat_trzby"},
        {"sale 30 Feb", none, "1", "2026-02-30T10:00:00+01:00", "", "1", nullptr, nullptr, "dat_trzby"},
        {"sale Czech", none, "1", "01.07.2026 10:00", "", "1", nullptr, nullptr, "dat_trzby"},
        {"sent Z", none, "1", "2026-07-01T09:02:18Z", "2026-07-01T09:02:18Z", "1", "dat_odesl",
         "2026-07-01T09:02:18Z"},
        {"sent fraction", none, "1", "2026-07-01T09:02:18Z", "2026-07-01T09:02:18.5Z", "1", nullptr, nullptr,
         "dat_odesl"},
        // the message UUID
        {"uuid v1", [](eet::Klient& k) { k.SetUUID("123e4567-e89b-12d3-a456-426655440000"); }, "1",
         "2026-07-01T10:00:00+02:00", "", "1", "uuid_zpravy", "123e4567-e89b-12d3-a456-426655440000"},
        {"uuid v6", [](eet::Klient& k) { k.SetUUID("123e4567-e89b-62d3-a456-426655440000"); }, "1",
         "2026-07-01T10:00:00+02:00", "", "1", nullptr, nullptr, "uuid_zpravy"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        eet::Klient k;
        configureDemo(k);
        // Runs after configureDemo, so a row's setter replaces the demo value.
        row.setup(k);
        // A refused row must throw eet::Chyba with the attribute name in its text; any other
        // exception type escapes and fails the test. A refusal must also leave no message behind.
        if (row.refusal) {
            try {
                k.Prepare(true, row.number, row.saleTime, row.sendTime, row.total);
                // ADD_FAILURE is non-fatal, so the empty-message check below still runs.
                ADD_FAILURE() << "accepted";
            } catch (const eet::Chyba& e) {
                EXPECT_NE(std::string(e.what()).find(row.refusal), std::string::npos) << e.what();
            }
            EXPECT_EQ(k.GetXML(), "");
            continue;
        }
        try {
            k.Prepare(true, row.number, row.saleTime, row.sendTime, row.total);
        } catch (const eet::Chyba& e) {
            ADD_FAILURE() << "refused: " << e.what();
            continue;
        }
        Parsed p = parseTrzba(k.GetXML());
        Attributes all = attributesOf(p.hlavicka);
        // Hlavicka and Data attributes are combined into one map so that a row can name an
        // attribute of either element.
        all.merge(attributesOf(p.data));
        if (row.expected)
            EXPECT_EQ(all[row.attribute], row.expected);
        else
            EXPECT_EQ(all.count(row.attribute), 0u) << all[row.attribute];
        // Never an empty attribute, never a VAT field, no control codes.
        for (const auto& [name, value] : all)
            EXPECT_FALSE(value.empty()) << name;
        // The nullptr namespace looks for KontrolniKody in any namespace, so control codes are
        // ruled out whatever their namespace.
        EXPECT_EQ(eet::childElement(p.trzba, "KontrolniKody", nullptr), nullptr);
        // Attributes of interface 3 that must never leak into an interface 4 message, including
        // the VAT values that were set.
        for (const char* v3only : {"dic_popl", "id_provoz", "rezim", "zakl_nepodl_dph", "zakl_dan1", "dan1",
                                   "cest_sluz", "pouzit_zboz1"})
            EXPECT_EQ(all.count(v3only), 0u) << v3only;
        if (!eettest::sharedEet2().empty()) {
            EXPECT_EQ(xmllint(trzbaDocument(k.GetXML())), 0);
        }
    }
}

TEST_F(V4, MessageOverTwelveKilobytesIsRefused)
{
    // A certificate with a large extension makes the token, and so the message, too big.
    std::string comment(9000, 'x');
    // A self-signed certificate with an unencrypted key, whose CN is the default EIČ used by
    // configureDemo.
    ASSERT_EQ(run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                   m_dir.file("big.key"), "-out", m_dir.file("big.crt"), "-subj", "/CN=CZ00000019/C=CZ",
                   "-days", "30", "-addext", "nsComment=" + comment})
                  .status,
              0);
    // Bundles the key and certificate into PKCS#12 with password x, which is the password given to
    // CertHeslo below.
    ASSERT_EQ(run({"openssl", "pkcs12", "-export", "-inkey", m_dir.file("big.key"), "-in",
                   m_dir.file("big.crt"), "-passout", "pass:x", "-out", m_dir.file("big.p12")})
                  .status,
              0);
    eet::Klient k;
    configureDemo(k);
    k.CertSb(m_dir.file("big.p12"));
    k.CertHeslo("x");
    try {
        k.Prepare(true, "1", "2026-07-01T10:00:00+02:00", "", "1.00");
        ADD_FAILURE() << "a message of " << k.GetXML().size() << " bytes was accepted";
    } catch (const eet::Chyba& e) {
        // The refusal must name the 12 kB limit. If Prepare accepts instead, the failure message
        // reports the size of the message it built.
        EXPECT_NE(std::string(e.what()).find("12 kB"), std::string::npos) << e.what();
    }
}

TEST(V4Certificates, PlaygroundFilesLoadAndADifferingEicIsSent)
{
    REQUIRE_SHARED_EET2();
    for (const std::string eic : {"CZ00000019", "CZ683555118", "CZ8551015704"}) {
        // Each playground certificate must report its own EIČ as dic, a C=CZ subject and the
        // playground issuer.
        eet::CertificateInfo info =
            eet::inspectCertificate(eettest::playgroundCertV4(eic), eettest::playgroundPasswordV4());
        EXPECT_EQ(info.dic, eic);
        EXPECT_NE(info.subject.find("C=CZ"), std::string::npos) << info.subject;
        EXPECT_NE(info.issuer.find("playground EETv2 NCA SubCA RSA 05/2026"), std::string::npos)
            << info.issuer;
    }
    // Under EET 2.0 a differing EIČ is the service's warning 1: the strict comparison of the
    // till's button does not stop the message.
    eet::Klient k;
    k.SetProtocol(4);
    k.CertSb(eettest::playgroundCertV4("CZ683555118"));
    k.CertHeslo(eettest::playgroundPasswordV4());
    k.IDProvoz("101");
    k.IDPokl("/6304/WN90");
    // SetSwitch(true) enables the strict comparison; under interface 4 it must not stop a DIČ that
    // differs from the certificate's.
    k.SetSwitch(true);
    k.DIC("CZ00000019");
    EXPECT_NO_THROW(k.Prepare(true, "1", "2026-07-01T10:00:00+02:00", "", "1.00"));
    // The EIČ set by the caller is sent, not the one taken from the certificate.
    EXPECT_NE(k.GetXML().find("eic_popl=\"CZ00000019\""), std::string::npos);
}

TEST(V4Certificates, OwnEetTwoShapedCertificateLoadsAndOnlyVersionThreeIsStrict)
{
    const eettest::DemoCert& cert = eettest::demoCertV4("CZ8551015704");
    eet::CertificateInfo info = eet::inspectCertificate(cert.p12, "demo");
    EXPECT_EQ(info.dic, "CZ8551015704");
    eet::Klient k;
    configureDemo(k, "CZ8551015704");
    k.SetSwitch(true);
    k.DIC("CZ00000019");
    EXPECT_NO_THROW(k.Prepare(true, "1", "2026-07-01T10:00:00+02:00", "", "1.00"));
    // The same certificate and EIČ under interface 3: the strict comparison refuses.
    k.SetProtocol(3);
    k.IDProvoz("11");
    try {
        k.Prepare(true, "1", "2026-07-01T10:00:00+02:00", "", "1.00");
        ADD_FAILURE() << "strict mode let a different DIČ through under interface 3";
    } catch (const eet::Chyba& e) {
        EXPECT_NE(std::string(e.what()).find("DIČ v certifikátu (CZ8551015704)"), std::string::npos)
            << e.what();
    }
    // The refused Prepare leaves GetXML empty, even though the earlier successful call had
    // produced a message.
    EXPECT_EQ(k.GetXML(), "");
}

// The answers typed from the interface description, as the description explains them.
TEST(V4Answers, TypedExamplesParseAsDescribed)
{
    REQUIRE_SHARED_EET2();
    // code holds the expected fik of a confirmation. error and textPart are checked only for
    // answers of kind Error.
    struct Expect {
        const char* file;
        eet::Answer::Kind kind;
        const char* code; // POK for a confirmation
        int error;
        bool test;
        const char* uuid;
        std::vector<int> warnings;
        const char* textPart;
    };
    using K = eet::Answer::Kind;
    // The verification-mode answer is expected as an Error with code 0, not as a confirmation.
    const std::vector<Expect> cases = {
        {"odpoved-confirmation-playground-warnings.xml",
         K::Confirmation,
         "987a6be5-6af5-44f3-b4fc-987654321000-ff",
         0,
         true,
         "123e4567-e89b-42d3-a456-426655440000",
         {1, 2},
         ""},
        {"odpoved-confirmation-production.xml",
         K::Confirmation,
         "987a6be5-6af5-44f3-b4fc-987654321000-02",
         0,
         false,
         "123e4567-e89b-42d3-a456-426655440000",
         {},
         ""},
        {"odpoved-error-3-no-uuid.xml", K::Error, "", 3, false, "", {}, "kontrole XML schematu"},
        {"odpoved-error-7-playground.xml",
         K::Error,
         "",
         7,
         true,
         "123e4567-e89b-42d3-a456-426655440000",
         {},
         "prilis velka"},
        {"odpoved-error-7-production.xml",
         K::Error,
         "",
         7,
         false,
         "123e4567-e89b-42d3-a456-426655440000",
         {},
         "prilis velka"},
        {"odpoved-error-minus1-temporary.xml",
         K::Error,
         "",
         -1,
         false,
         "",
         {},
         "Docasna technicka chyba zpracovani \u2013 odeslete prosim datovou zpravu pozdeji"},
        {"odpoved-verification-ok.xml",
         K::Error,
         "",
         0,
         true,
         "e23e5a5a-08d7-4a08-844d-2b6c6b60621d",
         {},
         "v overovacim modu"},
    };
    for (const Expect& e : cases) {
        SCOPED_TRACE(e.file);
        eet::Answer a = eet::parseAnswer(eettest::readFile(eettest::sharedEet2() + "/answers/" + e.file));
        EXPECT_EQ(a.kind, e.kind) << a.problem;
        EXPECT_EQ(a.protocol, 4);
        EXPECT_EQ(a.fik, e.code);
        EXPECT_EQ(a.test, e.test);
        EXPECT_EQ(a.uuid, e.uuid);
        // None of the typed answers is signed, so every one must parse with a Missing signature
        // state.
        EXPECT_EQ(a.signature, eet::SignatureState::Missing);
        std::vector<int> codes;
        // Warning codes are collected in their order in the answer, for example {1, 2}, and each
        // must come with a text.
        for (const auto& [code, text] : a.warnings) {
            codes.push_back(code);
            EXPECT_FALSE(text.empty());
        }
        EXPECT_EQ(codes, e.warnings);
        if (e.kind == K::Error) {
            EXPECT_EQ(a.errorCode, e.error);
            EXPECT_NE(a.errorText.find(e.textPart), std::string::npos) << a.errorText;
            // An empty result from checkDateTime means dat_odmit is a well-formed time. An error
            // answer carries no receipt time.
            EXPECT_EQ(eet::checkDateTime(a.rejectedAt, "dat_odmit"), "");
            EXPECT_EQ(a.receivedAt, "");
        } else {
            EXPECT_EQ(a.receivedAt, "2027-03-04T18:25:21+01:00");
        }
        // Typed answers carry no signature: a confirmation among them never counts.
        eet::AnswerOutcome out = eet::evaluateAnswer(a, eet::AnswerAnchors::shipped(), nullptr, nullptr);
        EXPECT_EQ(out.fik, "");
        EXPECT_EQ(out.test, e.test);
        if (e.kind == K::Confirmation) {
            EXPECT_NE(out.error.find("POK nepřijat"), std::string::npos) << out.error;
        } else {
            // Code 0 must be reported as verification mode, and any other code as "Chyba" followed
            // by its number, for example Chyba -1.
            EXPECT_NE(
                out.error.find(e.error == 0 ? "Kód 0 (ověřovací režim)" : "Chyba " + std::to_string(e.error)),
                std::string::npos)
                << out.error;
        }
    }
}

} // namespace
