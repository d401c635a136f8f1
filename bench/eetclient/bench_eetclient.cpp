// Cost of one EET registration: building and signing the message, the whole round trip to the
// local test service over loopback HTTP, and two RSA-2048 signatures alone (PKP and the XML
// signature), which is the floor for building and signing under interface 3. Interface 4
// (EET 2.0) has no PKP: its floor is the one XML signature.

#include "eetclient/eetclient.h"

#include <benchmark/benchmark.h>
#include <openssl/pkcs12.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace
{

// A taxpayer certificate of our own in a temporary PKCS#12 file, so the benchmark needs no shared files.
class Fixture
{
  public:
    // mkdtemp fills in the template in place. The certificate is written as PKCS#12 with the
    // password "bench", the same password configure passes with CertHeslo. The file exists before
    // the service starts or any Klient is configured.
    Fixture()
    {
        char tmpl[] = "/tmp/eetclient-bench-XXXXXX";
        m_dir = mkdtemp(tmpl);
        m_cert = eet::Certificate::generateSelfSigned("CZ1212121218", 30);
        PKCS12* p12 = PKCS12_create("bench", "bench", m_cert->key(), m_cert->cert(), nullptr, 0, 0, 0, 0, 0);
        FILE* f = std::fopen((m_dir + "/bench.p12").c_str(), "wb");
        i2d_PKCS12_fp(f, p12);
        std::fclose(f);
        PKCS12_free(p12);
        startService();
    }
    // The service is stopped and reaped before the folder is removed, together with the
    // certificate, service.out and the answer CA.
    ~Fixture()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        std::filesystem::remove_all(m_dir);
    }
    void configure(eet::Klient& k) const
    {
        k.SetURL(m_url);
        k.SetTimeout(5000);
        k.DIC("CZ1212121218");
        k.CertSb(m_dir + "/bench.p12");
        k.CertHeslo("bench");
        k.IDProvoz("273");
        k.IDPokl("/5546/RO24");
        k.SetParam("T_Zakl_DPH1", "100.00");
        k.SetParam("T_DPH1", "21.00");
        // The service writes this file in startService, so configure works only after the fixture
        // has been built.
        k.SetAnswerCAFile(m_dir + "/answer-ca.pem"); // the service's confirmations chain to it
    }
    const eet::Certificate& cert() const { return *m_cert; }

  private:
    // In the child, standard output goes to service.out, and the parent reads that file to learn
    // the service's address. The parent re-reads the whole file up to 500 times, 10 ms apart,
    // about five seconds. It takes the URL only once its line ends with a newline, so a
    // half-written line is never used.
    void startService()
    {
        std::string out = m_dir + "/service.out";
        m_pid = fork();
        if (m_pid == 0) {
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            const std::string answerCa = m_dir + "/answer-ca.pem";
            execl(EET_TESTSERVICE, EET_TESTSERVICE, "--listen", "127.0.0.1:0", "--quiet", "--answer-ca-out",
                  answerCa.c_str(), nullptr);
            // Reached only if execl fails. _exit leaves out the exit handlers and the stdio
            // buffers the child copied from the parent.
            _exit(127);
        }
        for (int i = 0; i < 500 && m_url.empty(); ++i) {
            std::ifstream in(out);
            std::ostringstream content;
            content << in.rdbuf();
            const std::string text = std::move(content).str();
            auto pos = text.find("url ");
            if (pos != std::string::npos && text.find('\n', pos) != std::string::npos)
                m_url = text.substr(pos + 4, text.find('\n', pos) - pos - 4);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Thrown from the constructor, so it reaches the benchmark that first called fixture().
        if (m_url.empty())
            throw std::runtime_error("eet-testservice did not start");
    }

    std::string m_dir;
    std::string m_url;
    pid_t m_pid = -1;
    std::shared_ptr<const eet::Certificate> m_cert;
};

// The fixture is built on the first call, by whichever benchmark runs first, and shared by all of
// them. It is destroyed at process exit, which stops the service.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_TwoRsaSignatures(benchmark::State& state)
{
    const eet::Certificate& cert = fixture().cert();
    // The text signed for the PKP. The 560-byte buffer stands in for the XML signature's signed
    // info.
    const std::string plain = "CZ1212121218|273|/5546/RO24|0/6460/ZQ42|2024-03-01T10:00:00+01:00|121.00";
    const std::string signedInfo(560, 's');
    for (auto _ : state) {
        benchmark::DoNotOptimize(cert.signSha256(plain));
        benchmark::DoNotOptimize(cert.signSha256(signedInfo));
    }
}
BENCHMARK(BM_TwoRsaSignatures)->Unit(benchmark::kMicrosecond);

// One Klient is reused for every iteration. DoNotOptimize gets the XML size so that building the
// message cannot be left out.
void BM_BuildAndSign(benchmark::State& state)
{
    eet::Klient k;
    fixture().configure(k);
    for (auto _ : state) {
        k.Prepare(true, "0/6460/ZQ42", "2024-03-01T10:00:00+01:00", "2024-03-01T10:00:01+01:00", "121.00");
        benchmark::DoNotOptimize(k.GetXML().size());
    }
}
BENCHMARK(BM_BuildAndSign)->Unit(benchmark::kMicrosecond);

void BM_OneRsaSignature(benchmark::State& state)
{
    const eet::Certificate& cert = fixture().cert();
    // A 640-byte input, the single XML signature the header gives as the interface 4 floor.
    const std::string signedInfo(640, 's');
    for (auto _ : state)
        benchmark::DoNotOptimize(cert.signSha256(signedInfo));
}
BENCHMARK(BM_OneRsaSignature)->Unit(benchmark::kMicrosecond);

void BM_BuildAndSignV4(benchmark::State& state)
{
    eet::Klient k;
    fixture().configure(k);
    // Switches the client to interface 4. IDProvoz and T_Urc_Cerp are set for this benchmark only,
    // and Prepare gets dates in 2027.
    k.SetProtocol(4);
    k.IDProvoz("303");
    k.SetParam("T_Urc_Cerp", "25.00");
    for (auto _ : state) {
        k.Prepare(true, "0/6460/ZQ42", "2027-03-01T10:00:00+01:00", "2027-03-01T10:00:01+01:00", "121.00");
        benchmark::DoNotOptimize(k.GetXML().size());
    }
}
BENCHMARK(BM_BuildAndSignV4)->Unit(benchmark::kMicrosecond);

void BM_RoundTripLoopbackHttp(benchmark::State& state)
{
    eet::Klient k;
    fixture().configure(k);
    for (auto _ : state) {
        // A full registration on each iteration. The first failure reports the client's error text
        // and ends the loop.
        if (!k.Send(true, "0/6460/ZQ42", "2024-03-01T10:00:00+01:00", "", "121.00")) {
            state.SkipWithError(k.GetError().c_str());
            break;
        }
    }
}
BENCHMARK(BM_RoundTripLoopbackHttp)->Unit(benchmark::kMicrosecond);

} // namespace
