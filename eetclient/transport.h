#pragma once

#include <string>
#include <string_view>

namespace eet
{

struct HttpResult {
    bool ok = false; // a 200 answer arrived; body holds it
    long status = 0; // HTTP status when one arrived
    std::string body;
    std::string error; // Czech text naming the transport failure when !ok
    // The service's X-Global-Transaction-Id of the answer (any status), empty when none came or
    // it was not shaped like one (printable ASCII, at most 64 characters).
    std::string transactionId;
    // Some of the request body was handed to the network: the service may have seen it.
    bool messageLeft = false;
};

// Accepts https:// everywhere and http:// only for loopback addresses; throws eet::Chyba otherwise.
void checkServiceUrl(const std::string& url);

// Interface version an endpoint speaks: 4 (EET 2.0) for a path ending in "/v4" and for the
// official EET 2.0 hosts, otherwise 3 (a path ending in "/v3" included).
int protocolForUrl(const std::string& url);

// An address where nothing is recorded: a playground host of either interface or a loopback
// host (the local test service). Every other address is taken as production, where only a
// production confirmation may count.
bool isTestServiceUrl(const std::string& url);

// The value of an X-Global-Transaction-Id header line ("Name: value\r\n", name in any case),
// or empty when the line is another header or the value is not printable ASCII of 1 to 64
// characters.
std::string transactionIdFromHeader(std::string_view line);

// POSTs a SOAP request with the SOAPAction of that interface version (3 or 4).
// timeoutMs bounds the whole exchange.
// The server certificate and host name are verified against the system trust store and, when
// caFile is not empty, the certificates in that PEM file as well.
HttpResult postSoap(const std::string& url, const std::string& body, int timeoutMs, const std::string& caFile,
                    int protocol = 3);

} // namespace eet
