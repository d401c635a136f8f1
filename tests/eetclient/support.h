#pragma once

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace eettest
{

// Folder with the public EET test material, or empty when it is absent.
std::string sharedEet();

#define REQUIRE_SHARED_EET()                                                                                 \
    do {                                                                                                     \
        if (::eettest::sharedEet().empty())                                                                  \
            GTEST_SKIP() << "../shared/eet (or $VORNIX_SHARED_EET) is absent: EET test material not found";  \
    } while (0)

std::string playgroundCert(const std::string& dic); // path of EET_CA1_Playground-<dic>.p12

// Folder with the public EET 2.0 (interface 4) material, or empty when it is absent.
std::string sharedEet2();

#define REQUIRE_SHARED_EET2()                                                                                \
    do {                                                                                                     \
        if (::eettest::sharedEet2().empty())                                                                 \
            GTEST_SKIP() << "../shared/eet2 (or $VORNIX_SHARED_EET2) is absent: EET 2.0 test material not "  \
                            "found";                                                                         \
    } while (0)

std::string playgroundCertV4(const std::string& eic); // path of CA_EET-Playground-<eic>.p12
std::string playgroundPasswordV4();                   // the published password of those files

struct CommandResult {
    int status = -1; // exit status, -1 when it did not exit normally
    std::string out;
};
// Runs a program without a shell; stdin is empty, stderr is discarded unless errToOut.
CommandResult run(const std::vector<std::string>& argv, const std::string& input = {}, bool errToOut = false);

class TempDir
{
  public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);

// A demo taxpayer certificate and CA made by scripts/make-demo-cert.sh, once per test run.
struct DemoCert {
    std::string p12;
    std::string ca;
};
const DemoCert& demoCert();

// A taxpayer certificate of the given DIČ made by scripts/make-demo-cert.sh (password "eet",
// valid from now for three years), all of them issued by one demo CA (ownCa()), made once per DIČ
// and test process into a folder of its own. Every behaviour of the component is tested with
// these; the published playground files are needed only by checks of the published material.
const std::string& ownCert(const std::string& dic);
const std::string& ownCa(); // PEM of the CA that issued every ownCert()
// Like ownCert(), but its validity ended a day ago.
const std::string& expiredOwnCert(const std::string& dic);

// A taxpayer certificate shaped like the EET 2.0 ones (description, CN=<EIČ>, C=CZ; legacy
// RC2/3DES PKCS#12, password "demo") issued by a CA of the test run, made once per EIČ.
const DemoCert& demoCertV4(const std::string& eic);

// The local EET test service as a child process on a free loopback port. It writes the
// certificate its confirmations chain to (--answer-ca-out) into a file of its own.
class TestService
{
  public:
    explicit TestService(std::vector<std::string> args = {});
    ~TestService();
    TestService(const TestService&) = delete;
    TestService& operator=(const TestService&) = delete;
    const std::string& url() const { return m_url; }
    // The interface 4 (EET 2.0) endpoint of the same service.
    std::string url4() const { return m_url.substr(0, m_url.size() - 2) + "v4"; }
    int port() const { return m_port; }
    // PEM file of the service's answer CA: what a client trusts to accept its confirmations.
    std::string answerCa() const { return m_dir.file("answer-ca.pem"); }
    // Requests the service has logged so far.
    int requestCount() const;

  private:
    int m_pid = -1;
    int m_port = 0;
    std::string m_url;
    TempDir m_dir;
};

// A loopback port where nothing listens.
int closedPort();

// An X.509 name of the given entries ("CN", "organizationIdentifier", …), UTF-8 values.
using NamePtr = std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)>;
NamePtr x509Name(const std::vector<std::pair<const char*, const char*>>& entries);

} // namespace eettest
