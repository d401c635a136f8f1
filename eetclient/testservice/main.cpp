// Local EET test service: answers EET registrations of interface version 3 (path .../v3) and
// 4 (EET 2.0, path .../v4) on a loopback address the way the state's service does, with
// options to inject faults.

#include "service.h"

#include "eetclient/error.h"
#include "eetclient/formats.h"

#include <httplib.h>
#include <openssl/pem.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace
{

// The v3 path; its handler passes protocol 3, so answers use the version 3 namespace and log lines
// label the code as FIK.
const char* kPath = "/eet/services/EETServiceSOAP/v3";
// The v4 path; its handler passes protocol 4, which selects handleV4, the EET 2.0 SOAPAction and
// the POK label in the log.
const char* kPathV4 = "/eet/services/EETServiceSOAP/v4";

// Printed after an argument error, with the error text before it and exit code 2, and on --help
// with exit code 0.
const char* kUsage =
    "použití: eet-testservice [volby]\n"
    "  --listen HOST:PORT      adresa na loopbacku (výchozí 127.0.0.1:8780; port 0 = volný port)\n"
    "  --tls-cert FILE --tls-key FILE   HTTPS s daným certifikátem a klíčem (PEM)\n"
    "  --tls-generate FILE     HTTPS s vytvořeným certifikátem pro 127.0.0.1; jeho PEM zapíše do FILE\n"
    "  --sign-cert FILE --sign-password PW   certifikát služby (PKCS#12) pro podpis potvrzení\n"
    "                          (bez něj se při startu vytvoří vlastní CA a jí vydaný certifikát)\n"
    "  --answer-ca-out FILE    zapíše do FILE certifikát (PEM), kterému musí klient důvěřovat pro\n"
    "                          potvrzení: vlastní CA služby, nebo certifikát z --sign-cert\n"
    "  --ca FILE               certifikát poplatníka musí být vydán CA ze souboru FILE (PEM)\n"
    "  --require-valid         odmítnout certifikát poplatníka mimo dobu platnosti\n"
    "  --delay MS              odpovídat se zpožděním MS milisekund\n"
    "  --fault KIND            temporary | drop | malformed | bad-signature | http-error\n"
    "  --fault-count N         chybu vložit jen do prvních N požadavků (výchozí všechny)\n"
    "  (rozhraní EET 3 na cestě /eet/services/EETServiceSOAP/v3, EET 2.0 na .../v4; chyby se vkládají do "
    "obou)\n"
    "  --quiet                 nepsat požadavky na stderr\n";

// Which fault the handler injects; None leaves every request to the service. The handler tests the
// kinds one after another, after the delay and the SOAPAction check, so at most one applies to a
// request.
enum class Fault { None, Temporary, Drop, Malformed, BadSignature, HttpError };

// Filled by parseArgs and read by main and by the request handler, which holds it by reference
// while the server runs; nothing changes it once listening starts.
struct Config {
    std::string host = "127.0.0.1";
    int port = 8780;
    std::string tlsCert, tlsKey, tlsGenerate, signCert, signPassword, caFile, answerCaOut;
    bool requireValid = false, quiet = false;
    int delayMs = 0;
    Fault fault = Fault::None;
    // Negative means every request gets the fault; N limits it to requests 1..N by the handler's
    // counter, so 0 injects none.
    long faultCount = -1;
};

// Accepts only these literal forms: "localhost", any host starting with "127." and "::1". A
// bracketed IPv6 host has already been unwrapped by parseArgs; any other spelling is refused.
bool isLoopbackHost(const std::string& h)
{
    return h == "localhost" || h.rfind("127.", 0) == 0 || h == "::1";
}

// Walks argv once, each option either a flag or taking the next argument. On the first problem it
// stores the message in error and returns false, leaving c partly filled; after the loop it checks
// the rules that involve several options.
bool parseArgs(int argc, char** argv, Config& c, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Consumes the following argument by advancing i, so the loop skips it; at the end of argv
        // it throws, and the catch below turns that into the error text.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::invalid_argument(a + " potřebuje hodnotu");
            return argv[++i];
        };
        try {
            if (a == "--listen") {
                std::string v = value();
                // The last colon splits host from port, so IPv6 works: "[::1]:8780" gives host
                // "[::1]" and port "8780", and the brackets are stripped below to "::1".
                auto colon = v.rfind(':');
                if (colon == std::string::npos)
                    throw std::invalid_argument("--listen očekává HOST:PORT");
                c.host = v.substr(0, colon);
                if (c.host.size() > 1 && c.host.front() == '[')
                    c.host = c.host.substr(1, c.host.size() - 2);
                // A non-numeric port makes stoi throw invalid_argument, whose text becomes the
                // error; a value beyond int throws out_of_range, which is caught below.
                c.port = std::stoi(v.substr(colon + 1));
            } else if (a == "--tls-cert")
                c.tlsCert = value();
            else if (a == "--tls-key")
                c.tlsKey = value();
            else if (a == "--tls-generate")
                c.tlsGenerate = value();
            else if (a == "--sign-cert")
                c.signCert = value();
            else if (a == "--answer-ca-out")
                c.answerCaOut = value();
            else if (a == "--sign-password")
                c.signPassword = value();
            else if (a == "--ca")
                c.caFile = value();
            else if (a == "--require-valid")
                c.requireValid = true;
            else if (a == "--quiet")
                c.quiet = true;
            else if (a == "--delay")
                c.delayMs = std::stoi(value());
            else if (a == "--fault-count")
                c.faultCount = std::stol(value());
            else if (a == "--fault") {
                std::string v = value();
                if (v == "temporary")
                    c.fault = Fault::Temporary;
                else if (v == "drop")
                    c.fault = Fault::Drop;
                else if (v == "malformed")
                    c.fault = Fault::Malformed;
                else if (v == "bad-signature")
                    c.fault = Fault::BadSignature;
                else if (v == "http-error")
                    c.fault = Fault::HttpError;
                else
                    throw std::invalid_argument("neznámá chyba " + v);
            } else if (a == "--help" || a == "-h") {
                // --help ends the process at once, even after other options, so nothing later in
                // argv is checked.
                std::cout << kUsage;
                std::exit(0);
            } else
                throw std::invalid_argument("neznámá volba " + a);
        } catch (const std::invalid_argument& e) {
            // Either exception ends the loop at the first bad option.
            error = e.what();
            return false;
        } catch (const std::out_of_range&) {
            error = "číslo mimo rozsah u " + a;
            return false;
        }
    }
    // Checked after all options, so a --listen host replaces the default before the loopback rule
    // applies.
    if (!isLoopbackHost(c.host)) {
        error = "služba naslouchá jen na loopbacku (127.0.0.1, ::1, localhost)";
        return false;
    }
    // Both TLS files or neither; --tls-generate stands apart and has no effect when --tls-cert is
    // given, because main tests tlsCert first.
    if (c.tlsCert.empty() != c.tlsKey.empty()) {
        error = "--tls-cert a --tls-key se zadávají spolu";
        return false;
    }
    return true;
}

// A readable log line per request on stderr, for whoever runs the service beside the program.
void logLine(const Config& c, const std::string& text)
{
    // --quiet suppresses only these per-request lines; startup errors and the listening lines
    // still print.
    if (!c.quiet) {
        std::cerr << "eet-testservice: " << text << std::endl;
    }
}

} // namespace

// Startup order: parse options, build the service and write its trust anchor, build an HTTP or
// HTTPS server, bind, start the signal thread, print the URLs, then serve until stopped. Exit code
// 2 means bad arguments, 1 a failure to start or to listen.
int main(int argc, char** argv)
{
    Config cfg;
    std::string error;
    if (!parseArgs(argc, argv, cfg, error)) {
        std::cerr << "eet-testservice: " << error << "\n" << kUsage;
        return 2;
    }

    // Created inside the try block but declared here so they outlive it; the handler lambda
    // captures service by reference and uses it for every request.
    std::unique_ptr<httplib::Server> server;
    std::unique_ptr<eet::testservice::Service> service;
    try {
        eet::testservice::Options options;
        // Without --sign-cert the options carry no signer, and the Service constructor then makes
        // its own CA and signing certificate.
        if (!cfg.signCert.empty())
            options.signer = eet::Certificate::load(cfg.signCert, cfg.signPassword);
        options.caFile = cfg.caFile;
        options.requireValidity = cfg.requireValid;
        service = std::make_unique<eet::testservice::Service>(options);
        if (!cfg.answerCaOut.empty()) {
            // Written completely before the url line appears, so whoever waits for it can read it.
            std::ofstream out(cfg.answerCaOut, std::ios::binary | std::ios::trunc);
            out << service->answerCaPem();
            out.close();
            if (!out)
                throw eet::Chyba("soubor " + cfg.answerCaOut + " nelze zapsat");
        }

        // HTTPS comes from the given files with --tls-cert, otherwise from a freshly generated
        // certificate with --tls-generate, otherwise the server is plain HTTP.
        if (!cfg.tlsCert.empty()) {
            server = std::make_unique<httplib::SSLServer>(cfg.tlsCert.c_str(), cfg.tlsKey.c_str());
        } else if (!cfg.tlsGenerate.empty()) {
            auto tls = eet::Certificate::generateSelfSigned("127.0.0.1", 365, "127.0.0.1");
            // The generated certificate's PEM goes to the --tls-generate file before the server is
            // built.
            std::ofstream(cfg.tlsGenerate) << tls->pem();
            // httplib takes its own references to the certificate and the key.
            X509_up_ref(tls->cert());
            EVP_PKEY_up_ref(tls->key());
            server = std::make_unique<httplib::SSLServer>(tls->cert(), tls->key());
        } else
            server = std::make_unique<httplib::Server>();
    } catch (const std::exception& e) {
        std::cerr << "eet-testservice: " << e.what() << "\n";
        return 1;
    }
    // An SSLServer that could not take the certificate and key reports itself invalid here.
    if (!server->is_valid()) {
        std::cerr << "eet-testservice: server HTTPS nelze spustit (certifikát nebo klíč)\n";
        return 1;
    }

    // Set when the service is asked to end: a delayed answer stops waiting, so stopping never
    // hangs on a request that sleeps (the server joins its workers before it returns).
    std::mutex stopMutex;
    std::condition_variable stopChanged;
    bool stopping = false;

    // Counts requests on both paths; concurrent workers each get a distinct n starting at 1, which
    // numbers the log lines and the transaction header and decides the fault window.
    std::atomic<long> requests{0};
    auto handler = [&](int protocol, const httplib::Request& req, httplib::Response& res) {
        long n = ++requests;
        // Like the state's service, every answer names its exchange for tracing.
        res.set_header("X-Global-Transaction-Id", "vx-" + eet::randomHex(8) + "-" + std::to_string(n));
        // Example: --fault drop --fault-count 2 drops requests 1 and 2 and lets request 3 through
        // to the service.
        bool inject = cfg.fault != Fault::None && (cfg.faultCount < 0 || n <= cfg.faultCount);
        if (cfg.delayMs > 0) {
            // The wait releases stopMutex while sleeping, so several delayed requests can wait at
            // once; it returns true as soon as the stopper thread sets stopping.
            std::unique_lock<std::mutex> lock(stopMutex);
            if (stopChanged.wait_for(lock, std::chrono::milliseconds(cfg.delayMs),
                                     [&] { return stopping; })) {
                res.status = 503; // ending: no confirmation any more
                return;
            }
        }
        std::string action = req.get_header_value("SOAPAction");
        // The two interfaces use different SOAPAction URIs; a request may omit the header or send
        // the URI with or without double quotes.
        const std::string expectedAction =
            protocol == 4 ? "http://fs.gov.cz/eet/OdeslaniTrzby" : "http://fs.mfcr.cz/eet/OdeslaniTrzby";
        if (!action.empty() && action != "\"" + expectedAction + "\"" && action != expectedAction) {
            res.status = 500;
            res.set_content("unknown SOAPAction", "text/plain");
            return;
        }
        // Fault checks come after the delay and the SOAPAction check, so an injected fault still
        // honours --delay and a wrong action still gets 500.
        if (inject && cfg.fault == Fault::HttpError) {
            logLine(cfg, "požadavek " + std::to_string(n) + ": vložená chyba HTTP 503");
            res.status = 503;
            res.set_content("Service Unavailable", "text/plain");
            return;
        }
        if (inject && cfg.fault == Fault::Drop) {
            logLine(cfg, "požadavek " + std::to_string(n) + ": vložené přerušení spojení");
            // The headers promise a body that never comes: the connection closes mid-answer.
            res.set_content_provider(4096, "text/xml; charset=utf-8",
                                     [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        if (inject && cfg.fault == Fault::Malformed) {
            logLine(cfg, "požadavek " + std::to_string(n) + ": vložená poškozená odpověď");
            // The text ends inside the opening tag of Odpoved, so the client receives XML that
            // cannot be parsed.
            res.set_content(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<soap:Envelope "
                "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><eet:Odpoved",
                "text/xml; charset=utf-8");
            return;
        }
        eet::testservice::Result r;
        // The temporary fault skips the service entirely and answers code -1 with no uuid passed
        // in, without looking at the request body.
        if (inject && cfg.fault == Fault::Temporary) {
            r.code = -1;
            r.answer = eet::testservice::Service::errorAnswer({}, -1, {}, {}, protocol);
        } else {
            try {
                // Both methods return a complete answer, error answers for bad input included, so
                // only an exception reaches the catch.
                r = protocol == 4 ? service->handleV4(req.body) : service->handle(req.body);
            } catch (const std::exception& e) {
                // Anything the service throws becomes code 8, whose text is errorText's generic
                // technical-error text.
                r.code = 8;
                r.answer = eet::testservice::Service::errorAnswer({}, 8, {}, {}, protocol);
            }
        }
        // Only confirmed answers carry a FIK and a signature to break; verification answers and
        // errors pass unchanged even while the fault is active.
        if (inject && cfg.fault == Fault::BadSignature && r.confirmed) {
            // Change the FIK after signing: the signature no longer matches the body.
            auto pos = r.answer.find(r.fik);
            // Overwrites the first eight characters of the first place the FIK appears in the
            // answer.
            if (pos != std::string::npos)
                r.answer.replace(pos, 8, "00000000");
        }
        // The uuid shows as "-" when the request failed before a valid uuid_zpravy was read; the
        // code is labelled POK on v4 and FIK on v3.
        logLine(cfg, "požadavek " + std::to_string(n) + ": uuid " + (r.uuid.empty() ? "-" : r.uuid) +
                         ", kód " + std::to_string(r.code) +
                         (r.fik.empty() ? "" : (protocol == 4 ? ", POK " : ", FIK ") + r.fik));
        res.set_content(r.answer, "text/xml; charset=utf-8");
    };
    server->Post(kPath, [&](const httplib::Request& req, httplib::Response& res) { handler(3, req, res); });
    server->Post(kPathV4, [&](const httplib::Request& req, httplib::Response& res) { handler(4, req, res); });

    // Port 0 lets httplib pick a free port and return it; a failed bind to a fixed port is turned
    // into -1 so both failures meet the same check.
    int port = cfg.port;
    if (port == 0)
        port = server->bind_to_any_port(cfg.host);
    else if (!server->bind_to_port(cfg.host, port))
        port = -1;
    // The message shows the requested port, which is 0 when a free port was asked for.
    if (port <= 0) {
        std::cerr << "eet-testservice: nelze naslouchat na " << cfg.host << ":" << cfg.port << "\n";
        return 1;
    }

    // SIGINT/SIGTERM stop the server cleanly from a thread of their own.
    sigset_t signals;
    // Blocked here before the stopper and httplib's worker threads start, so those threads inherit
    // the mask and only sigwait in the stopper receives the two signals.
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // stopping is set and waiters are woken before server->stop, so delayed requests answer 503 at
    // once and stop does not wait out their delay.
    std::thread stopper([&] {
        int sig = 0;
        sigwait(&signals, &sig);
        {
            std::lock_guard<std::mutex> lock(stopMutex);
            stopping = true;
        }
        stopChanged.notify_all();
        server->stop();
    });
    // Detached because it may wait forever; when listening ends otherwise, the process exits with
    // it still blocked in sigwait.
    stopper.detach();

    // Either TLS option makes the printed URLs https.
    const bool tls = !cfg.tlsCert.empty() || !cfg.tlsGenerate.empty();
    // IPv6 hosts are put back in brackets for host:port text, so "::1" prints as "[::1]:8780".
    std::string hostText = cfg.host.find(':') != std::string::npos ? "[" + cfg.host + "]" : cfg.host;
    // Printed only after binding succeeded, and std::endl flushes it, so a process reading stdout
    // can connect as soon as it sees these lines; url is the v3 endpoint, url4 the v4 one.
    std::cout << "listening on " << hostText << ":" << port << "\n"
              << "url " << (tls ? "https" : "http") << "://" << hostText << ":" << port << kPath << "\n"
              << "url4 " << (tls ? "https" : "http") << "://" << hostText << ":" << port << kPathV4
              << std::endl;
    // Serves until server->stop is called from the stopper thread; the exit code reflects whether
    // listening ended normally.
    bool ok = server->listen_after_bind();
    return ok ? 0 : 1;
}
