/*
 * Sends SOAP requests to the EET service through libcurl and turns each outcome into an
 * HttpResult. checkServiceUrl, protocolForUrl and isTestServiceUrl all rely on splitUrl, which
 * parses an address with curl's URL API. postSoap calls checkServiceUrl first, so an address it
 * refuses throws before any network work starts. During the transfer, collect fills the body up to
 * kMaxAnswer bytes and collectHeader takes the transaction id from header lines through
 * transactionIdFromHeader. addExtraCa adds the certificates of an extra CA file to the TLS trust
 * store. Afterwards, the curl code, HTTP status and upload count become the result, with Czech
 * error text.
 */
#include "eetclient/transport.h"

#include "eetclient/certificate.h"
#include "eetclient/error.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace eet
{

namespace
{

// The answer body is capped at 1 MiB (1048576 bytes). A chunk that would pass the cap is refused
// in collect, curl then ends with CURLE_WRITE_ERROR, and postSoap reports that the answer is too
// large.
constexpr std::size_t kMaxAnswer = 1024 * 1024;

struct UrlParts {
    std::string scheme, host, path;
};

// When curl cannot parse the url, all three parts stay empty, and checkServiceUrl reports that as
// an invalid address. A part that curl cannot supply also stays empty.
UrlParts splitUrl(const std::string& url)
{
    UrlParts parts;
    CURLU* h = curl_url();
    if (!h)
        return parts;
    if (curl_url_set(h, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* v = nullptr;
        // Each string from curl_url_get is allocated by curl, so it is copied into parts and then
        // released with curl_free.
        if (curl_url_get(h, CURLUPART_SCHEME, &v, 0) == CURLUE_OK) {
            parts.scheme = v;
            curl_free(v);
        }
        if (curl_url_get(h, CURLUPART_HOST, &v, 0) == CURLUE_OK) {
            parts.host = v;
            curl_free(v);
        }
        if (curl_url_get(h, CURLUPART_PATH, &v, 0) == CURLUE_OK) {
            parts.path = v;
            curl_free(v);
        }
    }
    curl_url_cleanup(h);
    return parts;
}

bool isLoopback(const std::string& host)
{
    // The host is compared as curl returns it, so the IPv6 loopback is matched with its brackets.
    // Any host whose text starts with "127." also counts.
    return host == "localhost" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

// Write callback for libcurl: it appends each chunk to the std::string given as WRITEDATA. If it
// returns anything other than size*count, curl aborts the transfer. For example, with 1048000
// bytes already stored, a 1000-byte chunk is refused.
size_t collect(char* data, size_t size, size_t count, void* user)
{
    auto* out = static_cast<std::string*>(user);
    if (out->size() + size * count > kMaxAnswer)
        return 0;
    out->append(data, size * count);
    return size * count;
}

size_t collectHeader(char* data, size_t size, size_t count, void* user)
{
    // Called once for each header line, the status line included. Only a line that
    // transactionIdFromHeader accepts overwrites the stored id, so the last matching header wins.
    // Every line is acknowledged in full so that the transfer continues.
    const std::string id = transactionIdFromHeader(std::string_view(data, size * count));
    if (!id.empty())
        *static_cast<std::string*>(user) = id;
    return size * count;
}

// Adds the certificates of an extra PEM file to the trust store curl has already loaded.
CURLcode addExtraCa(CURL*, void* sslctx, void* user)
{
    // user points to postSoap's caFile, which stays alive for the whole perform call.
    // X509_STORE_add_cert takes its own reference, so each certificate read here is freed.
    // Returning CURLE_SSL_CACERT_BADFILE when nothing was added makes the handshake fail, and
    // postSoap reports that as a TLS error.
    const auto* file = static_cast<const std::string*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslctx));
    int added = 0;
    for (X509* cert : readCertificates(*file)) {
        if (X509_STORE_add_cert(store, cert) == 1)
            ++added;
        X509_free(cert);
    }
    // This clears away the OpenSSL errors left by the loop, for example from a duplicate
    // certificate. The returned text is discarded.
    opensslErrors();
    return added > 0 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

} // namespace

void checkServiceUrl(const std::string& url)
{
    // The checks run in this order: empty address, then a missing scheme or host, then https
    // accepted, then http accepted only for loopback hosts. Any other scheme is refused, and every
    // refusal includes the url.
    if (url.empty())
        throw Chyba("Není zadána adresa serveru EET (URL)");
    UrlParts parts = splitUrl(url);
    if (parts.scheme.empty() || parts.host.empty())
        throw Chyba("Neplatná adresa serveru EET: " + url);
    if (parts.scheme == "https")
        return;
    if (parts.scheme == "http") {
        if (isLoopback(parts.host))
            return;
        throw Chyba("Nezabezpečené spojení http:// je povoleno jen na místní adresu (127.0.0.1); použijte "
                    "https://: " +
                    url);
    }
    throw Chyba("Nepodporovaný protokol v adrese serveru EET: " + url);
}

int protocolForUrl(const std::string& url)
{
    UrlParts parts = splitUrl(url);
    std::string path = parts.path;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    auto endsWith = [&](const char* tail) {
        const std::string t(tail);
        return path.size() >= t.size() && path.compare(path.size() - t.size(), t.size(), t) == 0;
    };
    if (endsWith("/v4"))
        return 4;
    if (endsWith("/v3"))
        return 3;
    std::string host = parts.host;
    // ASCII-only lowercasing, so host names compare without regard to case.
    for (char& c : host)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (host == "trzbyeet.gov.cz" || host == "pg.trzbyeet.gov.cz")
        return 4;
    return 3;
}

bool isTestServiceUrl(const std::string& url)
{
    std::string host = splitUrl(url).host;
    for (char& c : host)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // Playground hosts and every loopback host count as test services. Any other host, including
    // one whose url could not be parsed, counts as production.
    return host == "pg.trzbyeet.gov.cz" || host == "pg.eet.cz" || isLoopback(host);
}

std::string transactionIdFromHeader(std::string_view line)
{
    // Each of the first name.size() characters is lowercased and compared, so the colon must come
    // right after the name. Example: "X-Global-Transaction-ID:  ab12\r\n" loses its leading blanks
    // and its trailing CR LF, giving "ab12".
    static constexpr std::string_view name = "x-global-transaction-id:";
    if (line.size() < name.size())
        return {};
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != name[i])
            return {};
    }
    std::string_view value = line.substr(name.size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() &&
           (value.back() == '\r' || value.back() == '\n' || value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    if (value.empty() || value.size() > 64)
        return {};
    // Printable ASCII only (33..126). A value with an inner space or a control character is
    // rejected as a whole.
    for (char c : value)
        if (c < 33 || c > 126)
            return {};
    return std::string(value);
}

HttpResult postSoap(const std::string& url, const std::string& body, int timeoutMs, const std::string& caFile,
                    int protocol)
{
    // Only the url check throws. Every later failure is returned with ok false and Czech text in
    // error.
    checkServiceUrl(url);
    initialiseLibraries();
    HttpResult result;
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        result.error = "Nelze inicializovat knihovnu libcurl";
        return result;
    }
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
    // The SOAPAction namespace depends on protocol: 4 selects the EET 2.0 one, and any other value
    // selects the version-3 one.
    headers =
        curl_slist_append(headers, protocol == 4 ? "SOAPAction: \"http://fs.gov.cz/eet/OdeslaniTrzby\""
                                                 : "SOAPAction: \"http://fs.mfcr.cz/eet/OdeslaniTrzby\"");
    // The empty Expect header stops curl from sending "Expect: 100-continue" for larger bodies, so
    // the body goes out without waiting for an interim reply.
    headers = curl_slist_append(headers, "Expect:");
    // curl keeps only a pointer to the list, so headerGuard must free it only after
    // curl_easy_perform, when the function returns.
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerGuard(headers, curl_slist_free_all);

    // Zero-filled, so an empty first byte means curl wrote no detail, and the generic
    // curl_easy_strerror text is used instead.
    char errbuf[CURL_ERROR_SIZE] = {0};
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // Only http and https are allowed, and redirects are not followed, so the request cannot go
    // anywhere other than the checked address. NOSIGNAL keeps curl's timeout handling away from
    // signals, which matters in threaded programs.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // POSTFIELDS does not copy the data. body is a reference that outlives the transfer, and the
    // explicit size is used instead of strlen.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    // The same value limits both the connect phase and the total time. Since the total includes
    // connecting, 5000 means at most 5 s overall.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
    // Peer verification and the host name check (2 means the name must match) stay on for every
    // address, loopback included.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &result.body);
    // The service names every exchange in X-Global-Transaction-Id; its support finds a message by it.
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &result.transactionId);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Vornix-eetclient/1");
    if (isLoopback(splitUrl(url).host))
        curl_easy_setopt(h, CURLOPT_PROXY, ""); // never send loopback traffic through a proxy
    if (!caFile.empty()) {
        curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, addExtraCa);
        curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &caFile);
    }

    CURLcode rc = curl_easy_perform(h);
    // status stays 0 when no HTTP answer arrived. It keeps the received status when headers came
    // before a later failure.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
    curl_off_t uploaded = 0;
    curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    // Any uploaded byte sets messageLeft, so an error reported below does not prove that the
    // service never saw the request.
    result.messageLeft = uploaded > 0;
    long osError = 0;
    curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osError);
    std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    switch (rc) {
    case CURLE_OK:
        break;
    case CURLE_OPERATION_TIMEDOUT:
        result.error =
            "Vypršel časový limit " + std::to_string(timeoutMs) + " ms pro spojení se serverem EET";
        return result;
    case CURLE_COULDNT_CONNECT:
        // ECONNREFUSED from the OS separates an active refusal by the server from other connect
        // failures, such as an unreachable network.
        result.error = osError == ECONNREFUSED ? "Server EET odmítl spojení (" + detail + ")"
                                               : "Server EET je nedostupný (" + detail + ")";
        return result;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        result.error = "Adresu serveru EET nelze přeložit (" + detail + ")";
        return result;
    // All TLS setup, certificate and verification failures share one message. This includes the
    // bad-file code returned by addExtraCa when the extra CA file adds nothing.
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
        result.error = "Chyba zabezpečeného spojení (TLS) se serverem EET: " + detail;
        return result;
    case CURLE_GOT_NOTHING:
        result.error = "Server EET ukončil spojení bez odpovědi (" + detail + ")";
        return result;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        result.error = osError == ECONNRESET ? "Server EET spojení násilně ukončil (reset) (" + detail + ")"
                                             : "Spojení se serverem EET bylo přerušeno (" + detail + ")";
        return result;
    case CURLE_PARTIAL_FILE:
        // Whatever status the headers gave, the answer did not arrive whole.
        result.error = "Spojení se serverem EET bylo přerušeno uprostřed odpovědi (" + detail + ")";
        return result;
    // This arises when collect refuses a chunk past kMaxAnswer.
    case CURLE_WRITE_ERROR:
        result.error = "Odpověď serveru EET je příliš velká";
        return result;
    default:
        result.error = "Chyba spojení se serverem EET: " + detail;
        return result;
    }
    // A completed transfer with any status other than 200 is still an error. The body received so
    // far stays in result.body.
    if (result.status != 200) {
        result.error = "Server EET odpověděl chybou HTTP " + std::to_string(result.status);
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace eet
