/*
 * Test helpers that find the published EET material, run programs as child processes with files as
 * their standard streams, make throwaway folders, build demo certificates with a shell script and
 * openssl, and start the local test service. run() writes the input into a TempDir, hands the
 * files to spawn() as stdin and stdout, waits for the child and reads its output back. The
 * certificate makers call run() and keep each result in function-local statics behind a mutex or
 * once flag, so each set is made once per process. TestService spawns the service itself and polls
 * its stdout file for the address it announces.
 */
#include "support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace eettest
{

std::string sharedEet()
{
    const char* env = std::getenv("VORNIX_SHARED_EET");
    // An empty variable counts as unset, so the compiled-in default folder is used.
    std::string dir = env && *env ? env : VORNIX_SHARED_EET_DEFAULT;
    struct stat st {
    };
    // The schema file marks a usable folder; without it the empty result makes REQUIRE_SHARED_EET
    // skip the test.
    if (::stat((dir + "/EETXMLSchema.xsd").c_str(), &st) != 0)
        return {};
    return dir;
}

std::string playgroundCert(const std::string& dic)
{
    // With the material absent this still returns a path, one starting with "/playground", so it
    // means something only after REQUIRE_SHARED_EET has passed.
    return sharedEet() + "/playground/EET_CA1_Playground-" + dic + ".p12";
}

std::string sharedEet2()
{
    const char* env = std::getenv("VORNIX_SHARED_EET2");
    std::string dir = env && *env ? env : VORNIX_SHARED_EET2_DEFAULT;
    struct stat st {
    };
    // Unlike sharedEet(), the marker file lives under schema/.
    if (::stat((dir + "/schema/EETXMLSchema.xsd").c_str(), &st) != 0)
        return {};
    return dir;
}

std::string playgroundCertV4(const std::string& eic)
{
    return sharedEet2() + "/playground/CA_EET-Playground-" + eic + ".p12";
}

std::string playgroundPasswordV4()
{
    std::string text = readFile(sharedEet2() + "/playground/password_pokladni_cert_playground.txt");
    // Trailing newlines, carriage returns and spaces are trimmed, so a file saved with a line end
    // gives the bare password: "abc\r\n" becomes "abc".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

namespace
{

// Starts argv with the given standard streams. The child receives SIGTERM when the test process
// ends, however it ends, so no helper outlives a killed or crashed test.
pid_t spawn(const std::vector<std::string>& argv, int stdinFd, int stdoutFd, int stderrFd)
{
    // Taken before fork, so the child can compare it with getppid() and tell whether the process
    // that started it is still its parent.
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) // the test ended before the line above took effect
            _exit(1);
        // The given descriptors become the child's standard streams; the same descriptor may be
        // passed twice, as run() does for stdout and stderr with errToOut.
        dup2(stdinFd, 0);
        dup2(stdoutFd, 1);
        dup2(stderrFd, 2);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execvp searches PATH, so argv[0] may be a bare name such as sh or openssl.
        execvp(args[0], args.data());
        // Reached only when exec fails; 127 is the shell's code for a command that could not run,
        // and _exit skips the static destructors copied by fork, which would otherwise remove the
        // parent's static TempDir folders.
        _exit(127);
    }
    return pid;
}

} // namespace

CommandResult run(const std::vector<std::string>& argv, const std::string& input, bool errToOut)
{
    TempDir dir;
    // Input goes through a file, not a pipe, so the parent never blocks writing to the child; an
    // empty input gives an empty stdin.
    writeFile(dir.file("in"), input);
    int in = open(dir.file("in").c_str(), O_RDONLY);
    int out = open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // With errToOut, stderr shares the out descriptor, so both streams land interleaved in r.out.
    int err = errToOut ? out : open("/dev/null", O_WRONLY);
    pid_t pid = spawn(argv, in, out, err);
    // The parent closes its copies once the child has its own; err is closed only when it is a
    // separate descriptor, so out is never closed twice.
    close(in);
    close(out);
    if (!errToOut)
        close(err);
    int status = 0;
    waitpid(pid, &status, 0);
    CommandResult r;
    // A child ended by a signal gives -1, which no exit status can be, so 0 means a normal
    // successful exit.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(dir.file("out"));
    return r;
}

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the six X characters in place, so tmpl then holds the name of the folder it
    // created.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/eetclient-test-XXXXXX";
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed: " + tmpl);
    m_path = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(m_path, ec);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    // A missing or unreadable file yields an empty string rather than an exception.
    content << in.rdbuf();
    return std::move(content).str();
}

void writeFile(const std::string& path, const std::string& text)
{
    // The file is created or truncated, and the temporary stream flushes and closes at the end of
    // the statement.
    std::ofstream(path, std::ios::binary) << text;
}

const DemoCert& demoCert()
{
    static TempDir dir; // removed when the test process ends
    static DemoCert cert;
    static std::once_flag once;
    // call_once makes concurrent first callers wait for a single script run; if the lambda throws,
    // the flag stays unset and the next call tries again.
    std::call_once(once, [] {
        CommandResult r = run({"sh", VORNIX_MAKE_DEMO_CERT, dir.path(), "CZ1212121218", "demo"});
        if (r.status != 0)
            throw std::runtime_error("make-demo-cert.sh failed");
        cert.p12 = dir.file("demo-CZ1212121218.p12");
        cert.ca = dir.file("demo-ca.crt");
    });
    return cert;
}

namespace
{

TempDir& ownCertFolder()
{
    static TempDir dir; // removed when the test process ends
    return dir;
}

} // namespace

const std::string& ownCert(const std::string& dic)
{
    // Maps each DIČ to its .p12 path; std::map never moves its elements, so returned references
    // stay valid as entries are added.
    static std::map<std::string, std::string> made;
    static std::mutex mutex;
    // The lock is held across the script run, so two threads asking for the same DIČ do not both
    // generate it.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = made.find(dic);
    if (it != made.end())
        return it->second;
    CommandResult r = run({"sh", VORNIX_MAKE_DEMO_CERT, ownCertFolder().path(), dic, "eet"});
    if (r.status != 0)
        throw std::runtime_error("make-demo-cert.sh failed for " + dic);
    // Every DIČ shares one folder; the path is the name the script output is read back under.
    return made[dic] = ownCertFolder().file("demo-" + dic + ".p12");
}

const std::string& ownCa()
{
    // A static initialised by a lambda runs once and thread-safely; ownCert() is called only for
    // its side effect on the shared folder.
    static const std::string ca = [] {
        ownCert("CZ1212121218"); // the first certificate makes the CA
        return ownCertFolder().file("demo-ca.crt");
    }();
    return ca;
}

const std::string& expiredOwnCert(const std::string& dic)
{
    static std::map<std::string, std::string> made;
    static std::mutex mutex;
    // Taken before locking because ownCa() may call ownCert(), which uses its own mutex; it also
    // makes sure demo-ca.key, used below, is in the folder.
    const std::string ca = ownCa();
    std::lock_guard<std::mutex> lock(mutex);
    auto it = made.find(dic);
    if (it != made.end())
        return it->second;
    const TempDir& dir = ownCertFolder();
    // Any non-zero openssl exit throws with the subcommand in the message, and no cache entry is
    // left for this DIČ.
    auto must = [](const std::vector<std::string>& argv) {
        if (run(argv).status != 0)
            throw std::runtime_error("openssl failed: " + argv[1]);
    };
    const std::string key = dir.file("expired-" + dic + ".key"), csr = dir.file("expired-" + dic + ".csr"),
                      crt = dir.file("expired-" + dic + ".crt"), p12 = dir.file("expired-" + dic + ".p12");
    // Rewritten on each call; it makes the issued certificate an end-entity one limited to
    // signing.
    writeFile(dir.file("expired.cnf"),
              "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,nonRepudiation\n");
    // -nodes leaves the key unencrypted so the following commands can read it without a password.
    must({"openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-sha256", "-subj",
          "/DC=CZ/CN=" + dic + "/description=fyzicka osoba", "-keyout", key, "-out", csr});
    // -days -1: valid from now until a day ago, so expired from the start.
    must({"openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", dir.file("demo-ca.key"),
          "-CAcreateserial", "-CAserial", dir.file("expired.srl"), "-days", "-1", "-sha256", "-extfile",
          dir.file("expired.cnf"), "-out", crt});
    // Key, certificate and CA go into one bundle protected by the password "eet".
    must({"openssl", "pkcs12", "-export", "-inkey", key, "-in", crt, "-certfile", ca, "-name", dic,
          "-passout", "pass:eet", "-out", p12});
    return made[dic] = p12;
}

const DemoCert& demoCertV4(const std::string& eic)
{
    static TempDir dir; // removed when the test process ends
    // Each EIČ maps to its bundle and the one shared CA path; map elements keep their address, so
    // returned references stay valid.
    static std::map<std::string, DemoCert> made;
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = made.find(eic);
    if (it != made.end())
        return it->second;
    auto must = [](const std::vector<std::string>& argv) {
        if (run(argv).status != 0)
            throw std::runtime_error("openssl failed: " + argv[1]);
    };
    const std::string ca = dir.file("ca4.crt"), caKey = dir.file("ca4.key");
    // The CA is made only for the first request, so every later EIČ is issued by the same ca4.crt;
    // if a step fails, the map stays empty and the next call tries again.
    if (made.empty())
        must({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "3650", "-subj",
              "/CN=Vornix test EETv2 SubCA/O=Vornix test/C=CZ", "-addext",
              "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
              "-keyout", caKey, "-out", ca});
    const std::string key = dir.file(eic + ".key"), csr = dir.file(eic + ".csr"),
                      crt = dir.file(eic + ".crt");
    writeFile(dir.file("ext.cnf"),
              "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,nonRepudiation\n");
    must({"openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-sha256", "-subj",
          "/description=pravnicka osoba/CN=" + eic + "/C=CZ", "-keyout", key, "-out", csr});
    // -CAcreateserial with a fixed serial file gives each certificate from this CA its own serial
    // number.
    must({"openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", caKey, "-CAcreateserial", "-CAserial",
          dir.file("ca4.srl"), "-days", "366", "-sha256", "-extfile", dir.file("ext.cnf"), "-out", crt});
    // The same legacy encryption as the published EET 2.0 files: RC2-40 for the certificates,
    // 3DES for the key.
    const std::string p12 = dir.file("demo4-" + eic + ".p12");
    must({"openssl", "pkcs12", "-export", "-legacy", "-inkey", key, "-in", crt, "-certfile", ca, "-name", eic,
          "-passout", "pass:demo", "-out", p12});
    return made[eic] = DemoCert{p12, ca};
}

TestService::TestService(std::vector<std::string> args)
{
    // Port 0 lets the kernel choose a free port, which the service reports on stdout; answerCa()
    // works here because m_dir is built before the constructor body runs.
    std::vector<std::string> argv = {EET_TESTSERVICE, "--listen", "127.0.0.1:0", "--answer-ca-out",
                                     answerCa()};
    argv.insert(argv.end(), args.begin(), args.end());
    // stdin is /dev/null, so the service never waits on the terminal.
    int in = open("/dev/null", O_RDONLY);
    int out = open(m_dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(m_dir.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    m_pid = spawn(argv, in, out, err);
    close(in);
    close(out);
    close(err);
    // Key generation at start-up takes a moment, and much longer on a busy machine: wait for the
    // "url" line with a generous bound, which only a broken service reaches.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (m_url.empty() && std::chrono::steady_clock::now() < deadline) {
        // The whole file is reread on each poll; the address counts only once its line ends with a
        // newline, so a half-written line is never taken.
        std::string text = readFile(m_dir.file("out"));
        auto pos = text.find("url ");
        auto end = text.find('\n', pos);
        if (pos != std::string::npos && end != std::string::npos) {
            // 4 is the length of "url ": the text "url abc\n" gives "abc".
            m_url = text.substr(pos + 4, end - pos - 4);
            auto colon = text.find("listening on 127.0.0.1:");
            m_port = std::atoi(text.c_str() + colon + 23);
            break;
        }
        int status = 0;
        // WNOHANG checks without blocking whether the service has already exited; its stderr then
        // becomes the exception text.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            throw std::runtime_error("eet-testservice ended: " + readFile(m_dir.file("err")));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (m_url.empty()) {
        // The destructor does not run for a constructor that throws: end the process here.
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        throw std::runtime_error("eet-testservice did not start: " + readFile(m_dir.file("err")));
    }
}

TestService::~TestService()
{
    // Nothing to stop when no child process is known.
    if (m_pid <= 0)
        return;
    // SIGTERM lets the service stop in order; SIGKILL only when it does not end in time.
    kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // Polls every 10 ms for up to 10 seconds; reaping the child also leaves no zombie behind.
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
}

int TestService::requestCount() const
{
    // Each match of the marker in the stderr log counts once; the search resumes one byte after
    // the previous match.
    std::string err = readFile(m_dir.file("err"));
    int n = 0;
    for (std::size_t pos = err.find("požadavek"); pos != std::string::npos;
         pos = err.find("požadavek", pos + 1))
        ++n;
    return n;
}

int closedPort()
{
    // Binding to port 0 makes the kernel pick a free loopback port; after close, a connection
    // there is refused.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    int port = ntohs(addr.sin_port);
    close(fd); // nothing listens there now
    return port;
}

NamePtr x509Name(const std::vector<std::pair<const char*, const char*>>& entries)
{
    // X509_NAME_free is the deleter, so the name is freed with the pointer; length -1 takes the
    // value's strlen, location -1 appends, and set 0 starts a new RDN for each entry.
    NamePtr n(X509_NAME_new(), X509_NAME_free);
    for (const auto& [field, value] : entries)
        X509_NAME_add_entry_by_txt(n.get(), field, MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(value), -1, -1, 0);
    return n;
}

} // namespace eettest
