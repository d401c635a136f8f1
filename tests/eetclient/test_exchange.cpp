/*
 * Drives eet::Klient::Send against eettest::TestService, a local server started for each test, and
 * against RudePeer, a raw loopback socket that drops the connection without answering. configure
 * sets the URL, timeout, taxpayer data and two VAT parameters; the overload for a service also
 * trusts the service's answer CA. Service options such as --delay, --fault, --fault-count and
 * --tls-generate shape its behaviour. Transport and service failures make Send return false with a
 * distinct error text while PKP is still computed. Failed local checks throw eet::Chyba before any
 * request goes out, which requestCount() confirms.
 */
#include "support.h"

#include "eetclient/eetclient.h"
#include "eetclient/formats.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <regex>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{

using eettest::TestService;

// SetTimeout takes milliseconds, as the 300 ms timeout case below shows in its error text.
void configure(eet::Klient& k, const std::string& url, const std::string& dic = "CZ1212121218",
               const std::string& cert = eettest::ownCert("CZ1212121218"))
{
    k.SetURL(url);
    k.SetTimeout(5000);
    k.DIC(dic);
    k.CertSb(cert);
    k.CertHeslo("eet");
    k.IDProvoz("273");
    k.IDPokl("/5546/RO24");
    k.SetParam("T_Zakl_DPH1", "100.00");
    k.SetParam("T_DPH1", "21.00");
}

// Against the test service: the client trusts the service's answer CA, as the till does with
// eet-ca.pem.
void configure(eet::Klient& k, const TestService& service, const std::string& dic = "CZ1212121218",
               const std::string& cert = eettest::ownCert("CZ1212121218"))
{
    configure(k, service.url(), dic, cert);
    // Without this, signed answers from the test service would not be accepted.
    k.SetAnswerCAFile(service.answerCa());
}

bool send(eet::Klient& k, bool first = true)
{
    // A fixed sale: receipt 0/6460/ZQ42, total 121.00 = 100.00 base + 21.00 VAT from configure.
    // first selects the first-sending flag.
    return k.Send(first, "0/6460/ZQ42", "2024-03-01T10:00:00", "", "121.00");
}

TEST(Exchange, FullSendOverHttpGivesFik)
{
    TestService service;
    eet::Klient k;
    configure(k, service);
    ASSERT_TRUE(send(k)) << k.GetError();
    // A FIK is UUID-v4 shaped plus a dash and two hex digits: 36 + 1 + 2 = 39 characters, which
    // the HTTPS test checks by length.
    EXPECT_TRUE(std::regex_match(
        k.GetFIK(),
        std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}-[0-9a-f]{2}")))
        << k.GetFIK();
    EXPECT_TRUE(
        std::regex_match(k.GetReceivedAt().substr(0, 19), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)")))
        << k.GetReceivedAt();
    EXPECT_EQ(k.GetError(), "");
    EXPECT_NE(k.GetXML().find(k.GetUUID()), std::string::npos);
    EXPECT_EQ(k.GetBKP().size(), 44u);

    // A repeated sale (first-sending flag false) is accepted too, with a new FIK.
    std::string firstFik = k.GetFIK();
    ASSERT_TRUE(send(k, false)) << k.GetError();
    EXPECT_NE(k.GetXML().find("prvni_zaslani=\"false\""), std::string::npos);
    EXPECT_NE(k.GetFIK(), firstFik);
}

TEST(Exchange, FullSendOverHttpsWithExtraCa)
{
    eettest::TempDir dir;
    // --tls-generate writes the service's own TLS certificate to tls.pem and switches it to https.
    // SetCAFile below adds that file as an extra trust anchor.
    TestService service({"--tls-generate", dir.file("tls.pem")});
    ASSERT_EQ(service.url().rfind("https://127.0.0.1:", 0), 0u) << service.url();
    eet::Klient k;
    configure(k, service);
    k.SetCAFile(dir.file("tls.pem"));
    ASSERT_TRUE(send(k)) << k.GetError();
    EXPECT_EQ(k.GetFIK().size(), 39u);
}

TEST(Exchange, DicDifferentFromCertificateGivesWarningButKeepsFik)
{
    TestService service;
    eet::Klient k;
    // A DIČ that differs from the certificate is still sent and gets a FIK, but GetError carries
    // the warning.
    configure(k, service, "CZ00000019");
    ASSERT_TRUE(send(k)) << k.GetError();
    EXPECT_EQ(k.GetError(), "Varování 1: DIC poplatnika v datove zprave se neshoduje s DIC v certifikatu");
}

TEST(Exchange, VerificationModeGivesCodeZeroAndNoFik)
{
    TestService service;
    eet::Klient k;
    // An expired certificate in verification mode: Send returns false with code 0, no FIK, and the
    // expiry named.
    configure(k, service, "CZ1212121218", eettest::expiredOwnCert("CZ1212121218"));
    k.SetVerification(true);
    EXPECT_FALSE(send(k));
    EXPECT_EQ(k.GetFIK(), "");
    EXPECT_EQ(k.GetError().rfind("Kód 0 (ověřovací režim)", 0), 0u) << k.GetError();
    // The certificate has expired; without a FIK the error says so.
    EXPECT_NE(k.GetError().find("Platnost certifikátu skončila 20"), std::string::npos) << k.GetError();
    EXPECT_NE(k.GetPKP(), ""); // codes are there for the receipt either way
}

TEST(Exchange, StrictSwitchRefusesCertificateOfAnotherTaxpayer)
{
    TestService service;
    eet::Klient k;
    configure(k, service, "CZ00000019");
    // With the switch on, the mismatch is refused before sending. The exception names both DIČs,
    // and the service receives nothing.
    k.SetSwitch(true);
    try {
        send(k);
        ADD_FAILURE() << "sent despite the DIČ mismatch";
    } catch (const eet::Chyba& e) {
        EXPECT_NE(std::string(e.what()).find("CZ1212121218"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("CZ00000019"), std::string::npos) << e.what();
    }
    EXPECT_EQ(service.requestCount(), 0);
    EXPECT_EQ(k.GetFIK(), "");

    eet::Klient matching;
    configure(matching, service);
    matching.SetSwitch(true);
    EXPECT_TRUE(send(matching)) << matching.GetError();
}

TEST(Exchange, BadFieldIsRefusedLocallyAndNothingIsSent)
{
    TestService service;
    eet::Klient k;
    configure(k, service);
    // A tax value of -0.001 must be refused locally, with the error naming dan1 and no request
    // made.
    k.SetParam("T_DPH1", "-0.001");
    EXPECT_THROW(send(k), eet::Chyba);
    EXPECT_NE(k.GetError().find("dan1"), std::string::npos) << k.GetError();
    EXPECT_EQ(service.requestCount(), 0);
}

TEST(Exchange, PlainHttpOnlyToLoopback)
{
    // Covers a public address, a host name, a non-http scheme, an empty URL and nonsense. Each
    // throws, and GetPKP stays empty, so the URL is checked before the codes are computed.
    for (const char* url : {"http://192.0.2.1/eet/services/EETServiceSOAP/v3", "http://example.com/x",
                            "ftp://127.0.0.1/", "", "nonsense"}) {
        eet::Klient k;
        configure(k, url);
        EXPECT_THROW(send(k), eet::Chyba) << url;
        EXPECT_EQ(k.GetPKP(), "") << url;
    }
}

// A peer on loopback that takes one connection, reads the request and hangs up: with a reset
// (SO_LINGER 0) or an orderly close, in both cases without a word of answer.
class RudePeer
{
  public:
    explicit RudePeer(bool reset)
    {
        // Port 0 lets the kernel pick a free loopback port, read back with getsockname. The
        // backlog is 1 because only one client is expected.
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
            ::listen(m_listener, 1) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("no loopback listener");
        m_port = ntohs(a.sin_port);
        // The thread serves a single connection, then exits.
        m_thread = std::thread([this, reset] {
            const int c = ::accept(m_listener, nullptr, nullptr);
            if (c < 0)
                return;
            std::string got;
            char buf[4096];
            // The whole request (headers and the body) before hanging up.
            while (got.find("</soap:Envelope>") == std::string::npos &&
                   got.find("</SOAP-ENV:Envelope>") == std::string::npos) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                got.append(buf, static_cast<std::size_t>(n));
            }
            if (reset) {
                // Linger on with a zero timeout makes close send a reset instead of an orderly
                // FIN.
                linger l{1, 0};
                ::setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            }
            ::close(c);
        });
    }
    // Shutting down the listener makes an accept that is still blocked return on Linux, so join
    // does not wait forever when no client ever connected.
    ~RudePeer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }
    std::string url() const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/eet/services/EETServiceSOAP/v3";
    }

  private:
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
};

// serviceArgs start the TestService, and timeoutMs is given to the client.
struct FaultCase {
    const char* name;
    std::vector<std::string> serviceArgs;
    int timeoutMs;
    const char* expected; // the start of the error text
};

TEST(Exchange, EachTransportFaultHasItsOwnClearError)
{
    eettest::TempDir dir;
    // Each case starts a fresh service. Refused, closed and reset then swap the URL for a closed
    // port or a RudePeer, while still trusting that service's answer CA.
    const std::vector<FaultCase> cases = {
        {"timeout", {"--delay", "10000"}, 300, "Vypršel časový limit 300 ms"},
        {"refused", {}, 2000, "Server EET odmítl spojení"},
        {"tls", {"--tls-generate", dir.file("untrusted.pem")}, 2000, "Chyba zabezpečeného spojení (TLS)"},
        {"http error", {"--fault", "http-error"}, 2000, "Server EET odpověděl chybou HTTP 503"},
        {"drop", {"--fault", "drop"}, 2000, "Spojení se serverem EET bylo přerušeno uprostřed odpovědi"},
        {"closed", {}, 2000, "Server EET ukončil spojení bez odpovědi"},
        {"reset", {}, 2000, "Server EET spojení násilně ukončil (reset)"},
        {"malformed", {"--fault", "malformed"}, 2000, "Chybná odpověď serveru EET"},
        {"forged", {"--fault", "bad-signature"}, 2000, "Odpověď serveru EET je podvržená"},
        {"temporary", {"--fault", "temporary"}, 2000, "Chyba -1: "},
    };
    std::set<std::string> firstLines;
    for (const FaultCase& c : cases) {
        TestService service(c.serviceArgs);
        std::string url = service.url();
        if (std::string(c.name) == "refused")
            url = "http://127.0.0.1:" + std::to_string(eettest::closedPort()) +
                  "/eet/services/EETServiceSOAP/v3";
        std::unique_ptr<RudePeer> rude;
        if (std::string(c.name) == "closed" || std::string(c.name) == "reset") {
            rude = std::make_unique<RudePeer>(std::string(c.name) == "reset");
            url = rude->url();
        }
        eet::Klient k;
        configure(k, url);
        k.SetAnswerCAFile(service.answerCa());
        k.SetTimeout(c.timeoutMs);
        auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(send(k)) << c.name;
        auto elapsed = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(k.GetFIK(), "") << c.name;
        EXPECT_EQ(k.GetError().rfind(c.expected, 0), 0u) << c.name << ": " << k.GetError();
        EXPECT_NE(k.GetPKP(), "") << c.name;
        // The first line of each error is collected, and the final size check proves that every
        // fault has a different first line.
        firstLines.insert(k.GetError().substr(0, k.GetError().find('\n')));
        // Whether the service can have seen the message: not when the connection or the TLS
        // handshake failed, certainly when it answered or timed out reading the answer. (A
        // peer that closes at once may or may not have taken the bytes.)
        const std::string name = c.name;
        if (name == "refused" || name == "tls") {
            EXPECT_FALSE(k.GetMessageLeft()) << name;
        } else if (name != "closed" && name != "reset") {
            EXPECT_TRUE(k.GetMessageLeft()) << name;
        }
        // The 300 ms limit must end the wait long before the service's 10 s delay.
        if (std::string(c.name) == "timeout") { // the bound holds although the service waits 10 s
            EXPECT_LT(elapsed, std::chrono::seconds(5));
        }
    }
    EXPECT_EQ(firstLines.size(), cases.size());
}

TEST(Exchange, FaultCountLetsTheRetrySucceed)
{
    // --fault-count 1 fails only the first request. The repeat, sent with the first-sending flag
    // false, succeeds, for two requests in all.
    TestService service({"--fault", "temporary", "--fault-count", "1"});
    eet::Klient k;
    configure(k, service);
    EXPECT_FALSE(send(k));
    EXPECT_TRUE(send(k, false)) << k.GetError();
    EXPECT_EQ(service.requestCount(), 2);
}

TEST(Exchange, ZeroTimeoutMeansTwoSeconds)
{
    // If 0 were taken literally, or as less than a second, the one-second delay would make this
    // send fail.
    TestService service({"--delay", "1000"});
    eet::Klient k;
    configure(k, service);
    k.SetTimeout(0); // an answer after one second must still arrive
    EXPECT_TRUE(send(k)) << k.GetError();
}

} // namespace
