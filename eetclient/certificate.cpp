/*
 * Loads, creates and uses the RSA certificates that sign EET messages, together with helpers for
 * reading certificates, digests, Base64 and random identifiers. initialiseLibraries sets up
 * libxml2, xmlsec, the OpenSSL default and legacy providers and curl once per process; load and
 * generate call it before using OpenSSL. A Certificate owns an EVP_PKEY and X509 pair that its
 * destructor frees, and it is handed out only as shared_ptr<const Certificate>. load keeps a
 * process-wide cache, guarded by a mutex, keyed by path, password, modification time and size. An
 * unchanged file is therefore parsed once, while a replaced one is read again. Failures throw
 * Chyba with a message naming the file.
 */
#include "eetclient/certificate.h"

#include "eetclient/environment.h"
#include "eetclient/error.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <curl/curl.h>
#include <libxml/parser.h>
#include <xmlsec/crypto.h>
#include <xmlsec/xmlsec.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <tuple>

namespace eet
{

namespace
{

// Wraps an OpenSSL free function as a unique_ptr deleter, so each alias below releases its object
// with the matching function.
template <typename T, void (*F)(T*)> struct Deleter {
    void operator()(T* p) const { F(p); }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using P12Ptr = std::unique_ptr<PKCS12, Deleter<PKCS12, PKCS12_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;

// The pointer from BIO_get_mem_data belongs to the BIO, so the bytes are copied into a string
// before the BIO is freed.
std::string bioText(BIO* bio)
{
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(len));
}

std::string nameText(const X509_NAME* name)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    // Uses RFC 2253 form with ASN1_STRFLGS_ESC_MSB cleared, so non-ASCII characters stay UTF-8
    // instead of being escaped as hex.
    X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    return bioText(bio.get());
}

// tm_year counts from 1900 and tm_mon from 0, hence the additions. A time that ASN1_TIME_to_tm
// cannot read gives an empty string.
std::string timeText(const ASN1_TIME* t)
{
    struct tm tm {
    };
    if (!ASN1_TIME_to_tm(t, &tm))
        return {};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// Requires "CZ" followed by 8 to 10 digits. "CZ12345678" (10 characters) passes, while "CZ1234567"
// (too short) and "CZ12345678A" (non-digit) fail.
bool looksLikeDic(const std::string& s)
{
    if (s.size() < 10 || s.size() > 12 || s.compare(0, 2, "CZ") != 0)
        return false;
    for (std::size_t i = 2; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

// Converts any ASN.1 string type to UTF-8. The OpenSSL-allocated buffer is freed after copying,
// and a conversion failure gives "".
std::string entryText(const X509_NAME_ENTRY* entry)
{
    unsigned char* utf8 = nullptr;
    int len = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    if (len < 0)
        return {};
    std::string s(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(len));
    OPENSSL_free(utf8);
    return s;
}

// EET certificates carry the DIČ as the common name; other subject entries are a fallback.
std::string dicFromSubject(const X509_NAME* name)
{
    // Passing the previous index as lastpos continues after that match, and -1 ends the walk, so
    // every CN entry is tried before the fallback.
    int idx = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    while (idx >= 0) {
        std::string v = entryText(X509_NAME_get_entry(name, idx));
        if (looksLikeDic(v))
            return v;
        idx = X509_NAME_get_index_by_NID(name, NID_commonName, idx);
    }
    // The fallback scans all entries in subject order, CNs included, and the first DIČ-shaped
    // value wins; without one the result is empty.
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        std::string v = entryText(X509_NAME_get_entry(name, i));
        if (looksLikeDic(v))
            return v;
    }
    return {};
}

// The mtime is in nanoseconds and is part of the key together with size, so a rewritten file
// misses the cache. A different password is a different key, so it is verified against the file
// again.
struct CacheKey {
    std::string path;
    std::string password;
    long long mtime;
    long long size;
    bool operator<(const CacheKey& o) const
    {
        return std::tie(path, password, mtime, size) < std::tie(o.path, o.password, o.mtime, o.size);
    }
};

// Every access to g_cache holds this mutex, because load can run on several threads.
std::mutex g_cacheMutex;
std::map<CacheKey, std::shared_ptr<const Certificate>> g_cache;

} // namespace

// Drains the calling thread's OpenSSL error queue oldest first and joins the messages with "; ".
// It leaves the queue empty, so later reports do not repeat stale errors.
std::string opensslErrors()
{
    std::string out;
    unsigned long e;
    while ((e = ERR_get_error()) != 0) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        if (!out.empty())
            out += "; ";
        out += buf;
    }
    return out;
}

void initialiseLibraries()
{
    static std::once_flag once;
    // If the lambda throws, std::call_once leaves the flag unset, and the next caller runs the
    // whole set-up again.
    std::call_once(once, [] {
        xmlInitParser();
        if (xmlSecInit() < 0 || xmlSecCheckVersion() != 1 || xmlSecCryptoAppInit(nullptr) < 0 ||
            xmlSecCryptoInit() < 0)
            throw Chyba("Nelze inicializovat knihovnu xmlsec pro podpis XML");

        // Traders' PKCS#12 files often use RC2-40, which OpenSSL 3 keeps in the legacy provider.
        // Loading any provider explicitly disables the implicit default one, so load both.
        // (After xmlsec's OpenSSL set-up: the other order leaves provider data unreleased at exit.)
        static OSSL_PROVIDER* defaultProvider = OSSL_PROVIDER_load(nullptr, "default");
        static OSSL_PROVIDER* legacyProvider = OSSL_PROVIDER_load(nullptr, "legacy");
        // Discards errors from a provider that failed to load (a null pointer then), so
        // opensslErrors does not report them later.
        ERR_clear_error();
        // Release them before OpenSSL's own clean-up at exit, which runs after this handler.
        std::atexit([] {
            if (legacyProvider)
                OSSL_PROVIDER_unload(legacyProvider);
            if (defaultProvider)
                OSSL_PROVIDER_unload(defaultProvider);
        });
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

// Takes ownership of both pointers. The DER form is kept as Base64 once; if i2d_X509 fails,
// m_derBase64 stays empty.
Certificate::Certificate(EVP_PKEY* key, X509* cert) : m_key(key), m_cert(cert)
{
    unsigned char* der = nullptr;
    int len = i2d_X509(cert, &der);
    if (len > 0) {
        m_derBase64 = base64Encode(der, static_cast<std::size_t>(len));
        OPENSSL_free(der);
    }
}

Certificate::~Certificate()
{
    EVP_PKEY_free(m_key);
    X509_free(m_cert);
}

// The shared owner runs the destructor, which frees key and certificate when the last copy goes.
std::shared_ptr<const Certificate> Certificate::adopt(EVP_PKEY* key, X509* cert)
{
    return std::shared_ptr<const Certificate>(new Certificate(key, cert));
}

std::shared_ptr<const Certificate> Certificate::load(const std::string& path, const std::string& password)
{
    initialiseLibraries();
    if (path.empty())
        throw Chyba("Není zadán soubor certifikátu");
    struct stat st {
    };
    // A missing path, a directory or a device all give the same "not found" error before anything
    // is opened.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw Chyba("Soubor certifikátu nenalezen: " + path);
    // A certificate file is a few kilobytes; a larger file is not read at all.
    if (st.st_size > kMaxCertificateFileBytes)
        throw Chyba("Soubor certifikátu je příliš velký (" + std::to_string(st.st_size) +
                    " bajtů), nejde o certifikát: " + path);
    // The modification time is seconds × 10⁹ plus nanoseconds, so 5 s and 7 ns give 5000000007.
    CacheKey ck{path, password, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
                static_cast<long long>(st.st_size)};
    {
        // The lock is released before parsing, so two threads loading the same uncached file may
        // both parse it; the later store replaces the earlier entry.
        std::lock_guard lock(g_cacheMutex);
        auto it = g_cache.find(ck);
        if (it != g_cache.end())
            return it->second;
    }

    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Chyba("Soubor certifikátu nelze otevřít: " + path);
    std::ostringstream content;
    content << in.rdbuf();
    const std::string bytes = std::move(content).str();
    ERR_clear_error();
    // The BIO reads straight from bytes without copying, so bytes must outlive it, which this
    // scope guarantees.
    BioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    P12Ptr p12(d2i_PKCS12_bio(bio.get(), nullptr));
    if (!p12)
        throw Chyba("Soubor certifikátu není platný soubor PKCS#12 (.p12/.pfx): " + path);

    // An empty password may mean "no password" or the empty string; PKCS#12 tells them apart.
    const char* pw = password.c_str();
    // Checking the MAC first separates a wrong password from other parse failures. For an empty
    // password the empty string is tried, then no password; when the latter matches, pw becomes
    // nullptr for PKCS12_parse.
    if (!PKCS12_verify_mac(p12.get(), pw, static_cast<int>(password.size()))) {
        if (password.empty() && PKCS12_verify_mac(p12.get(), nullptr, 0))
            pw = nullptr;
        else {
            ERR_clear_error();
            throw Chyba("Chybné heslo k certifikátu: " + path);
        }
    }
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* ca = nullptr;
    if (!PKCS12_parse(p12.get(), pw, &key, &cert, &ca)) {
        std::string detail = opensslErrors();
        throw Chyba("Certifikát nelze načíst (" + detail + "): " + path);
    }
    // Extra CA certificates in the file are dropped; only the key and the leaf certificate are
    // kept.
    sk_X509_pop_free(ca, X509_free);
    if (!key) {
        X509_free(cert);
        throw Chyba("Soubor certifikátu neobsahuje soukromý klíč: " + path);
    }
    if (!cert) {
        EVP_PKEY_free(key);
        throw Chyba("Soubor certifikátu neobsahuje certifikát: " + path);
    }
    // Only RSA keys pass. Each early exit frees both objects itself, because ownership moves to
    // the Certificate only in adopt.
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        EVP_PKEY_free(key);
        X509_free(cert);
        throw Chyba("Klíč certifikátu není typu RSA: " + path);
    }
    auto result = adopt(key, cert);
    // Only a successful load is stored, so after a wrong password or bad file the next call reads
    // the file again.
    std::lock_guard lock(g_cacheMutex);
    g_cache[ck] = result;
    return result;
}

// The subject holds a single CN entry. The certificate is a self-signed CA (no issuer, ca true)
// valid from one hour ago.
std::shared_ptr<const Certificate> Certificate::generateSelfSigned(const std::string& commonName, int days,
                                                                   const std::string& ipSan)
{
    std::unique_ptr<X509_NAME, Deleter<X509_NAME, X509_NAME_free>> name(X509_NAME_new());
    X509_NAME_add_entry_by_txt(name.get(), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    return generate(name.get(), days, nullptr, true, 0, ipSan);
}

std::shared_ptr<const Certificate> Certificate::generate(const X509_NAME* subject, int days,
                                                         const Certificate* issuer, bool ca,
                                                         std::time_t notBefore, const std::string& ipSan)
{
    initialiseLibraries();
    // Every certificate gets a fresh 2048-bit RSA key.
    EVP_PKEY* key = EVP_RSA_gen(2048);
    if (!key)
        throw Chyba("Nelze vytvořit klíč RSA: " + opensslErrors());
    X509* cert = X509_new();
    // The value 2 means X.509 version 3, which the extensions below require.
    X509_set_version(cert, 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Sixteen random bytes with the top bit cleared, so the serial is a positive ASN.1 INTEGER.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    // notBefore defaults to one hour before now, so a peer whose clock is up to an hour behind
    // already accepts the certificate. notAfter lies `days` days after that same instant.
    std::time_t from = notBefore ? notBefore : std::time(nullptr) - 3600;
    X509_time_adj_ex(X509_getm_notBefore(cert), 0, 0, &from);
    X509_time_adj_ex(X509_getm_notAfter(cert), days, 0, &from);
    X509_set_pubkey(cert, key);
    X509_set_subject_name(cert, subject);
    // Without an issuer the certificate names and signs itself, and the extension context uses the
    // certificate itself as issuer.
    X509* issuerCert = issuer ? issuer->cert() : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuerCert, cert, nullptr, nullptr, 0);
    auto addExt = [&](int nid, const std::string& value) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
        if (ext) {
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
    };
    addExt(NID_basic_constraints, ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
    addExt(NID_subject_key_identifier, "hash");
    // An authority key identifier is added only for an issued certificate; "keyid:always" takes it
    // from the issuer's subject key identifier.
    if (issuer)
        addExt(NID_authority_key_identifier, "keyid:always");
    // Only an issued non-CA certificate gets a key usage, limited to digitalSignature and
    // nonRepudiation.
    if (issuer && !ca)
        addExt(NID_key_usage, "critical,digitalSignature,nonRepudiation");
    if (!ipSan.empty())
        addExt(NID_subject_alt_name, "IP:" + ipSan + ",DNS:localhost");
    // The issuer's key signs; a self-signed certificate uses its own new key.
    if (!X509_sign(cert, issuer ? issuer->key() : key, EVP_sha256())) {
        X509_free(cert);
        EVP_PKEY_free(key);
        throw Chyba("Nelze podepsat certifikát: " + opensslErrors());
    }
    return adopt(key, cert);
}

CertificateInfo certificateInfo(X509* cert)
{
    CertificateInfo info;
    info.subject = nameText(X509_get_subject_name(cert));
    info.issuer = nameText(X509_get_issuer_name(cert));
    info.dic = dicFromSubject(X509_get_subject_name(cert));
    info.notBefore = timeText(X509_get0_notBefore(cert));
    info.notAfter = timeText(X509_get0_notAfter(cert));
    // expired compares notAfter with the current time only; a certificate that is not yet valid is
    // not flagged here.
    info.expired = X509_cmp_current_time(X509_get0_notAfter(cert)) < 0;
    return info;
}

// Returns an empty vector for a missing, irregular or oversized file. A short read is trimmed to
// gcount. The caller receives X509 objects allocated by OpenSSL and not freed here.
std::vector<X509*> readCertificates(const std::string& path)
{
    // Only a regular file of a certificate's size is read (a pipe or a device would never end).
    struct stat st {
    };
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxCertificateFileBytes)
        return {};
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return parseCertificates(bytes);
}

// All PEM blocks are read in order. Only when none is found is the input tried as a single DER
// certificate. The error queue is cleared because reading PEM until the input ends leaves an error
// behind.
std::vector<X509*> parseCertificates(std::string_view bytes)
{
    std::vector<X509*> out;
    if (bytes.empty())
        return out;
    BioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
        out.push_back(cert);
    if (out.empty()) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
        if (X509* cert = d2i_X509(nullptr, &p, static_cast<long>(bytes.size())))
            out.push_back(cert);
    }
    ERR_clear_error();
    return out;
}

CertificateInfo Certificate::info() const
{
    return certificateInfo(m_cert);
}

// Goes through load, so the cache and its Chyba errors apply, then adds the environment that
// certificateEnvironment derives from the certificate.
CertificateInfo inspectCertificate(const std::string& path, const std::string& password)
{
    const std::shared_ptr<const Certificate> c = Certificate::load(path, password);
    CertificateInfo info = c->info();
    info.environment = certificateEnvironment(c->cert());
    return info;
}

std::string Certificate::pem() const
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), m_cert);
    return bioText(bio.get());
}

std::string Certificate::keyPem() const
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    // Passing a null cipher writes the private key unencrypted.
    PEM_write_bio_PrivateKey(bio.get(), m_key, nullptr, nullptr, 0, nullptr, nullptr);
    return bioText(bio.get());
}

// The first EVP_DigestSign call with no buffer yields the maximum length; the second writes the
// signature, whose real length then trims the vector.
std::vector<unsigned char> Certificate::signSha256(std::string_view data) const
{
    MdCtxPtr ctx(EVP_MD_CTX_new());
    std::size_t len = 0;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, m_key) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size()) != 1)
        throw Chyba("Podpis se nezdařil: " + opensslErrors());
    std::vector<unsigned char> sig(len);
    if (EVP_DigestSign(ctx.get(), sig.data(), &len, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size()) != 1)
        throw Chyba("Podpis se nezdařil: " + opensslErrors());
    sig.resize(len);
    return sig;
}

// Returns false on any failure and clears the error queue either way. X509_get0_pubkey does not
// hand over ownership, so nothing is freed.
bool verifySha256(X509* cert, std::string_view data, const std::vector<unsigned char>& signature)
{
    EVP_PKEY* pub = X509_get0_pubkey(cert);
    MdCtxPtr ctx(EVP_MD_CTX_new());
    bool ok = pub && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, pub) == 1 &&
              EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                               reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
    ERR_clear_error();
    return ok;
}

std::string base64Encode(const unsigned char* data, std::size_t size)
{
    // The output is 4 characters per started group of 3 bytes, so 5 bytes give 8 characters ending
    // in one '='.
    std::string out(4 * ((size + 2) / 3), '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Strips spaces, tabs and line breaks, then rejects empty input or a length that is not a multiple
// of 4. EVP_DecodeBlock counts padding as zero bytes, so each trailing '=' is subtracted. "QQ=="
// yields 3 bytes less 2 padding, leaving 1 byte.
std::vector<unsigned char> base64Decode(std::string_view text)
{
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            clean += c;
    if (clean.empty() || clean.size() % 4 != 0)
        return {};
    std::vector<unsigned char> out(clean.size() / 4 * 3);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                            static_cast<int>(clean.size()));
    if (n < 0)
        return {};
    std::size_t pad = 0;
    if (clean.back() == '=')
        ++pad;
    if (clean.size() > 1 && clean[clean.size() - 2] == '=')
        ++pad;
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

// Uppercase hex of SHA-1: 20 bytes give 40 characters.
std::string sha1Hex(const unsigned char* data, std::size_t size)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLen = 0;
    EVP_Digest(data, size, md, &mdLen, EVP_sha1(), nullptr);
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned int i = 0; i < mdLen; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

// SHA-256 is 32 bytes, which gives 44 Base64 characters.
std::string sha256Base64(std::string_view data)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLen = 0;
    EVP_Digest(data.data(), data.size(), md, &mdLen, EVP_sha256(), nullptr);
    return base64Encode(md, mdLen);
}

// Lowercase hex with two characters per byte. Throws when the random generator fails rather than
// returning weak bytes.
std::string randomHex(std::size_t bytes)
{
    std::vector<unsigned char> b(bytes);
    if (RAND_bytes(b.data(), static_cast<int>(bytes)) != 1)
        throw Chyba("Generátor náhodných čísel selhal");
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : b) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

std::string randomUuid()
{
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1)
        throw Chyba("Generátor náhodných čísel selhal");
    // These lines set the version 4 nibble in byte 6 and the RFC 4122 variant bits 10 in byte 8.
    // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 layout.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += hex[b[i] >> 4];
        out += hex[b[i] & 15];
    }
    return out;
}

} // namespace eet
