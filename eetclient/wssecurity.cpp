/*
 * Builds and checks WS-Security signatures on SOAP envelopes using libxml2 and xmlsec over
 * OpenSSL. signEnvelope and signEnvelopeV4 write the envelope as text, with an empty ds:Signature
 * template. Its one Reference points at the body's wsu:Id, and its KeyInfo points at a
 * BinarySecurityToken holding the certificate. signTemplate parses that text, registers the body
 * Id so "#id" resolves, and lets xmlsec fill in the digest and signature value. verifyEnvelope
 * accepts only the same shape, reads the certificate from the token and verifies the signature
 * with its public key; it does not judge whether the signer is trusted.
 */
#include "eetclient/wssecurity.h"

#include "eetclient/error.h"

#include <libxml/parser.h>
#include <libxml/valid.h>
#include <openssl/x509.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>

#include <cstring>

namespace eet
{

void X509Deleter::operator()(X509* cert) const
{
    X509_free(cert);
}

namespace
{

struct DsigCtxDeleter {
    // Destroying the context also destroys the xmlsec key assigned to signKey. That is why neither
    // signTemplate nor verifyEnvelope frees the key itself.
    void operator()(xmlSecDSigCtx* ctx) const { xmlSecDSigCtxDestroy(ctx); }
};
using DsigCtxPtr = std::unique_ptr<xmlSecDSigCtx, DsigCtxDeleter>;

const xmlChar* X(const char* s)
{
    return reinterpret_cast<const xmlChar*>(s);
}

bool isElement(xmlNode* n, const char* name, const char* nsHref)
{
    // The local name and the namespace URI are compared, never the prefix. A null nsHref accepts
    // any namespace, or none.
    return n && n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, X(name)) &&
           (nsHref == nullptr || (n->ns && xmlStrEqual(n->ns->href, X(nsHref))));
}

int elementCount(xmlNode* parent, const char* name, const char* nsHref)
{
    // Only direct children are counted. Callers use the count to refuse duplicates where exactly
    // one element is required.
    int n = 0;
    for (xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
        if (isElement(c, name, nsHref))
            ++n;
    return n;
}

// Registers the wsu:Id of a node as an XML ID so that "#id" references resolve to it.
// Fails when another node already claims the same ID.
bool registerId(xmlDoc* doc, xmlNode* node, const std::string& id)
{
    // If the ID is already registered, the call succeeds only when it is this same attribute. So
    // registering the same body twice is accepted, which verifyEnvelope relies on when given a
    // document whose IDs were registered before.
    xmlAttr* attr = xmlHasNsProp(node, X("Id"), X(ns::kWsu));
    if (!attr || id.empty())
        return false;
    xmlAttr* existing = xmlGetID(doc, X(id.c_str()));
    if (existing)
        return existing == attr;
    return xmlAddID(nullptr, doc, X(id.c_str()), attr) != nullptr;
}

xmlSecKeyPtr keyFromEvp(EVP_PKEY* pkey)
{
    // xmlsec takes the reference it is given.
    if (!pkey || EVP_PKEY_up_ref(pkey) != 1)
        return nullptr;
    xmlSecKeyDataPtr data = xmlSecOpenSSLEvpKeyAdopt(pkey);
    if (!data) {
        EVP_PKEY_free(pkey);
        return nullptr;
    }
    xmlSecKeyPtr key = xmlSecKeyCreate();
    if (!key || xmlSecKeySetValue(key, data) < 0) {
        xmlSecKeyDataDestroy(data);
        if (key)
            xmlSecKeyDestroy(key);
        return nullptr;
    }
    return key;
}

std::string dumpDoc(xmlDoc* doc)
{
    xmlChar* buf = nullptr;
    int len = 0;
    // The output is UTF-8 and includes the XML declaration. libxml allocates the buffer, which is
    // released with xmlFree.
    xmlDocDumpMemoryEnc(doc, &buf, &len, "UTF-8");
    std::string out(reinterpret_cast<char*>(buf), static_cast<std::size_t>(len));
    xmlFree(buf);
    return out;
}

void silenceLibraries()
{
    // Runs once per process through static initialisation. It turns off xmlsec's default error
    // printing, so failures surface only through return values and the Czech texts.
    static bool done = [] {
        xmlSecErrorsDefaultCallbackEnableOutput(0);
        return true;
    }();
    (void)done;
}

// Parses an envelope whose ds:Signature in the Security header is still empty, signs the body
// (addressed by bodyId) and returns the serialised document.
std::string signTemplate(const std::string& text, const std::string& bodyId, const Certificate& cert)
{
    // The generated text goes through parseXml, so the same DOCTYPE and root checks apply. It must
    // be well-formed, which means the caller's bodyContent must be too.
    XmlDocPtr doc = parseXml(text);
    if (!doc)
        throw Chyba("Interní chyba: sestavená zpráva není platné XML");
    xmlNode* body = soapBody(doc.get());
    xmlNode* header = childElement(xmlDocGetRootElement(doc.get()), "Header", ns::kSoap);
    xmlNode* security = childElement(header, "Security", ns::kWsse);
    xmlNode* signature = childElement(security, "Signature", ns::kDs);
    // The body Id must be registered before signing, because xmlsec resolves "#bodyId" through the
    // document's ID table.
    if (!body || !signature || !registerId(doc.get(), body, bodyId))
        throw Chyba("Interní chyba: šablona podpisu zprávy");

    DsigCtxPtr ctx(xmlSecDSigCtxCreate(nullptr));
    if (!ctx)
        throw Chyba("Nelze vytvořit kontext podpisu XML");
    // key() is not consumed: keyFromEvp adds its own reference, and the context frees it.
    ctx->signKey = keyFromEvp(cert.key());
    if (!ctx->signKey)
        throw Chyba("Klíč certifikátu nelze použít pro podpis XML");
    // References may point only into this document, so no file or network URI is dereferenced
    // during signing.
    ctx->enabledReferenceUris = xmlSecTransformUriTypeSameDocument;
    if (xmlSecDSigCtxSign(ctx.get(), signature) < 0)
        throw Chyba("Podpis zprávy (WS-Security) se nezdařil: " + opensslErrors());
    return dumpDoc(doc.get());
}

} // namespace

XmlDocPtr parseXml(std::string_view text)
{
    initialiseLibraries();
    silenceLibraries();
    // NONET forbids network access while parsing, and the NOERROR and NOWARNING flags stop libxml
    // from printing messages. The name "message.xml" is only a base name for the document. Null is
    // returned for unparsable text, for any DOCTYPE and for a document without a root.
    XmlDocPtr doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "message.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (doc && doc->intSubset)
        return nullptr; // no DOCTYPE: it could declare entities or IDs of its own
    if (doc && !xmlDocGetRootElement(doc.get()))
        return nullptr;
    return doc;
}

xmlNode* childElement(xmlNode* parent, const char* name, const char* nsHref)
{
    // A null parent gives null, so lookups such as Header, then Security, then Signature can be
    // chained without checking each step.
    for (xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
        if (isElement(c, name, nsHref))
            return c;
    return nullptr;
}

std::string attribute(xmlNode* node, const char* name, const char* nsHref)
{
    if (!node)
        return {};
    // Without nsHref, only an attribute with no namespace matches. A missing node or attribute
    // gives an empty string, the same as an empty value.
    xmlChar* v = nsHref ? xmlGetNsProp(node, X(name), X(nsHref)) : xmlGetNoNsProp(node, X(name));
    if (!v)
        return {};
    std::string s(reinterpret_cast<char*>(v));
    xmlFree(v);
    return s;
}

bool hasAttribute(xmlNode* node, const char* name)
{
    return node && xmlHasNsProp(node, X(name), nullptr) != nullptr;
}

std::string textContent(xmlNode* node)
{
    if (!node)
        return {};
    // xmlNodeGetContent joins the text of all descendants. A null result becomes an empty string.
    xmlChar* v = xmlNodeGetContent(node);
    std::string s = v ? reinterpret_cast<char*>(v) : "";
    xmlFree(v);
    return s;
}

xmlNode* soapBody(xmlDoc* doc)
{
    // The body is found only under a root Envelope in the SOAP namespace, and the first Body child
    // is taken.
    xmlNode* root = xmlDocGetRootElement(doc);
    if (!isElement(root, "Envelope", ns::kSoap))
        return nullptr;
    return childElement(root, "Body", ns::kSoap);
}

std::string signEnvelope(std::string_view bodyContent, const Certificate& cert)
{
    initialiseLibraries();
    silenceLibraries();
    // One random suffix links the token, body and signature Ids of a message. The Reference URI
    // "#Body-…" must match the body's wsu:Id, and the KeyInfo reference "#X509-…" must match the
    // token's.
    const std::string suffix = randomUuid();
    const std::string tokenId = "X509-" + suffix;
    const std::string bodyId = "Body-" + suffix;

    std::string text;
    // The reservation covers the body, the certificate and about 2 KiB of fixed markup, so
    // appending does not have to regrow the string.
    text.reserve(bodyContent.size() + cert.derBase64().size() + 2048);
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<soap:Envelope xmlns:soap=\"";
    text += ns::kSoap;
    text += "\" xmlns:wsse=\"";
    text += ns::kWsse;
    text += "\" xmlns:wsu=\"";
    text += ns::kWsu;
    text +=
        "\"><soap:Header><wsse:Security soap:mustUnderstand=\"1\"><wsse:BinarySecurityToken EncodingType=\"";
    text += ns::kBase64Binary;
    text += "\" ValueType=\"";
    text += ns::kX509v3;
    text += "\" wsu:Id=\"" + tokenId + "\">";
    text += cert.derBase64();
    text += "</wsse:BinarySecurityToken><ds:Signature xmlns:ds=\"";
    text += ns::kDs;
    text += "\" Id=\"SIG-" + suffix + "\"><ds:SignedInfo><ds:CanonicalizationMethod Algorithm=\"";
    text += ns::kExcC14n;
    text += "\"/><ds:SignatureMethod Algorithm=\"";
    text += ns::kRsaSha256;
    text += "\"/><ds:Reference URI=\"#" + bodyId + "\"><ds:Transforms><ds:Transform Algorithm=\"";
    text += ns::kExcC14n;
    text += "\"/></ds:Transforms><ds:DigestMethod Algorithm=\"";
    text += ns::kSha256;
    text += "\"/><ds:DigestValue></ds:DigestValue></ds:Reference></ds:SignedInfo><ds:SignatureValue>"
            "</ds:SignatureValue><ds:KeyInfo><wsse:SecurityTokenReference><wsse:Reference URI=\"#" +
            tokenId + "\" ValueType=\"";
    text += ns::kX509v3;
    text += "\"/></wsse:SecurityTokenReference></ds:KeyInfo></ds:Signature></wsse:Security></soap:Header>"
            "<soap:Body wsu:Id=\"" +
            bodyId + "\">";
    text += bodyContent;
    text += "</soap:Body></soap:Envelope>";

    return signTemplate(text, bodyId, cert);
}

std::string signEnvelopeV4(std::string_view bodyContent, const Certificate& cert)
{
    initialiseLibraries();
    silenceLibraries();
    // The version-4 layout differs: there is no XML declaration, a randomHex(16) suffix and an
    // "id-" body Id, and wsu is declared on both Security and Body. InclusiveNamespaces keeps the
    // soapenv and v4 declarations in the canonical SignedInfo, and v4 in the body digest.
    const std::string suffix = randomHex(16);
    const std::string tokenId = "X509-" + suffix;
    const std::string bodyId = "id-" + suffix;

    std::string text;
    text.reserve(bodyContent.size() + cert.derBase64().size() + 2560);
    text += "<soapenv:Envelope xmlns:soapenv=\"";
    text += ns::kSoap;
    text += "\" xmlns:v4=\"";
    text += ns::kEet4;
    text += "\"><soapenv:Header><wsse:Security xmlns:wsse=\"";
    text += ns::kWsse;
    text += "\" xmlns:wsu=\"";
    text += ns::kWsu;
    text += "\"><wsse:BinarySecurityToken EncodingType=\"";
    text += ns::kBase64Binary;
    text += "\" ValueType=\"";
    text += ns::kX509v3;
    text += "\" wsu:Id=\"" + tokenId + "\">";
    text += cert.derBase64();
    text += "</wsse:BinarySecurityToken><ds:Signature Id=\"SIG-" + suffix + "\" xmlns:ds=\"";
    text += ns::kDs;
    text += "\"><ds:SignedInfo><ds:CanonicalizationMethod Algorithm=\"";
    text += ns::kExcC14n;
    text += "\"><ec:InclusiveNamespaces PrefixList=\"soapenv v4\" xmlns:ec=\"";
    text += ns::kExcC14n;
    text += "\"/></ds:CanonicalizationMethod><ds:SignatureMethod Algorithm=\"";
    text += ns::kRsaSha256;
    text += "\"/><ds:Reference URI=\"#" + bodyId + "\"><ds:Transforms><ds:Transform Algorithm=\"";
    text += ns::kExcC14n;
    text += "\"><ec:InclusiveNamespaces PrefixList=\"v4\" xmlns:ec=\"";
    text += ns::kExcC14n;
    text += "\"/></ds:Transform></ds:Transforms><ds:DigestMethod Algorithm=\"";
    text += ns::kSha256;
    text += "\"/><ds:DigestValue></ds:DigestValue></ds:Reference></ds:SignedInfo><ds:SignatureValue>"
            "</ds:SignatureValue><ds:KeyInfo Id=\"KI-" +
            suffix + "\"><wsse:SecurityTokenReference wsu:Id=\"STR-" + suffix + "\"><wsse:Reference URI=\"#" +
            tokenId + "\" ValueType=\"";
    text += ns::kX509v3;
    text += "\"/></wsse:SecurityTokenReference></ds:KeyInfo></ds:Signature></wsse:Security></soapenv:Header>"
            "<soapenv:Body wsu:Id=\"" +
            bodyId + "\" xmlns:wsu=\"";
    text += ns::kWsu;
    text += "\">";
    text += bodyContent;
    text += "</soapenv:Body></soapenv:Envelope>";
    return signTemplate(text, bodyId, cert);
}

SignatureCheck verifyEnvelope(xmlDoc* doc)
{
    initialiseLibraries();
    silenceLibraries();
    SignatureCheck result;
    // invalid moves result out. Every call is directly returned, so result is never used again
    // afterwards.
    auto invalid = [&](const std::string& why) {
        result.state = SignatureState::Invalid;
        result.error = why;
        return std::move(result);
    };
    xmlNode* root = xmlDocGetRootElement(doc);
    xmlNode* body = soapBody(doc);
    if (!body)
        return invalid("zpráva nemá obálku SOAP s tělem");
    xmlNode* header = childElement(root, "Header", ns::kSoap);
    xmlNode* security = childElement(header, "Security", ns::kWsse);
    // A missing Security header or a missing Signature gives Missing, not Invalid. Every other
    // deviation below gives Invalid with its reason.
    if (!security || elementCount(security, "Signature", ns::kDs) == 0) {
        result.state = SignatureState::Missing;
        result.error = "zpráva není podepsána";
        return result;
    }
    // Exactly one Security element in the header and exactly one Signature in it are required, so
    // there is no doubt which signature was checked.
    if (elementCount(header, "Security", ns::kWsse) != 1 || elementCount(security, "Signature", ns::kDs) != 1)
        return invalid("zpráva nese více podpisů");
    xmlNode* signature = childElement(security, "Signature", ns::kDs);
    if (elementCount(security, "BinarySecurityToken", ns::kWsse) != 1)
        return invalid("zpráva nenese právě jeden certifikát (BinarySecurityToken)");
    xmlNode* token = childElement(security, "BinarySecurityToken", ns::kWsse);
    if (attribute(token, "ValueType") != ns::kX509v3)
        return invalid("BinarySecurityToken není certifikát X.509 v3");
    // EncodingType may be left out. If it is present, it must be Base64Binary.
    std::string encoding = attribute(token, "EncodingType");
    if (!encoding.empty() && encoding != ns::kBase64Binary)
        return invalid("BinarySecurityToken není v kódování Base64");

    std::string bodyId = attribute(body, "Id", ns::kWsu);
    if (bodyId.empty())
        return invalid("tělo zprávy nemá wsu:Id");
    // This fails when another node already has the same ID, so "#bodyId" cannot resolve to
    // anything other than the Body checked here.
    if (!registerId(doc, body, bodyId))
        return invalid("identifikátor těla zprávy není jednoznačný");

    // Only the shape the service uses is accepted, so the signature cannot cover something else.
    xmlNode* signedInfo = childElement(signature, "SignedInfo", ns::kDs);
    if (!signedInfo)
        return invalid("podpis nemá SignedInfo");
    // Only exact algorithm URIs are accepted. A missing element gives an empty attribute, which
    // fails the comparison.
    if (attribute(childElement(signedInfo, "CanonicalizationMethod", ns::kDs), "Algorithm") != ns::kExcC14n)
        return invalid("podpis nepoužívá výhradní kanonizaci (exc-c14n)");
    if (attribute(childElement(signedInfo, "SignatureMethod", ns::kDs), "Algorithm") != ns::kRsaSha256)
        return invalid("podpis nepoužívá RSA-SHA256");
    if (elementCount(signedInfo, "Reference", ns::kDs) != 1)
        return invalid("podpis nemá právě jeden odkaz");
    xmlNode* reference = childElement(signedInfo, "Reference", ns::kDs);
    if (attribute(reference, "URI") != "#" + bodyId)
        return invalid("podpis se neodkazuje na tělo zprávy");
    // Transforms may be left out. Every element child must be an exc-c14n Transform, while text
    // and comment nodes are skipped.
    if (xmlNode* transforms = childElement(reference, "Transforms", ns::kDs)) {
        for (xmlNode* t = transforms->children; t; t = t->next) {
            if (t->type != XML_ELEMENT_NODE)
                continue;
            if (!isElement(t, "Transform", ns::kDs) || attribute(t, "Algorithm") != ns::kExcC14n)
                return invalid("podpis používá nepovolenou transformaci");
        }
    }
    if (attribute(childElement(reference, "DigestMethod", ns::kDs), "Algorithm") != ns::kSha256)
        return invalid("podpis nepoužívá otisk SHA-256");

    xmlNode* keyInfo = childElement(signature, "KeyInfo", ns::kDs);
    xmlNode* str = childElement(keyInfo, "SecurityTokenReference", ns::kWsse);
    xmlNode* strRef = childElement(str, "Reference", ns::kWsse);
    std::string tokenId = attribute(token, "Id", ns::kWsu);
    // The KeyInfo must name the one token by "#tokenId". The verifying key then comes from the
    // same certificate returned in result.signer.
    if (!strRef || tokenId.empty() || attribute(strRef, "URI") != "#" + tokenId)
        return invalid("KeyInfo podpisu se neodkazuje na certifikát zprávy");

    std::vector<unsigned char> der = base64Decode(textContent(token));
    const unsigned char* p = der.data();
    // An empty base64 decode skips parsing entirely. d2i_X509 advances p past the certificate it
    // reads.
    result.signer.reset(der.empty() ? nullptr : d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    if (!result.signer)
        return invalid("certifikát ve zprávě nelze přečíst");

    // The public key is only borrowed from the certificate. keyFromEvp adds its own reference,
    // which the context releases.
    EVP_PKEY* pub = X509_get0_pubkey(result.signer.get());
    DsigCtxPtr ctx(xmlSecDSigCtxCreate(nullptr));
    if (!ctx)
        return invalid("nelze vytvořit kontext ověření podpisu");
    ctx->signKey = keyFromEvp(pub);
    if (!ctx->signKey)
        return invalid("klíč certifikátu ve zprávě nelze použít");
    ctx->enabledReferenceUris = xmlSecTransformUriTypeSameDocument;
    // A negative return means verification could not be processed at all. status then tells
    // whether the digest and signature actually match, and both checks must pass.
    if (xmlSecDSigCtxVerify(ctx.get(), signature) < 0) {
        opensslErrors();
        return invalid("podpis zprávy nelze ověřit");
    }
    if (ctx->status != xmlSecDSigStatusSucceeded)
        return invalid("podpis zprávy nesouhlasí s jejím obsahem");
    result.state = SignatureState::Valid;
    return result;
}

} // namespace eet
