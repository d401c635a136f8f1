/*
 * Runs the eetclient command-line program (EET_CLI) as a child process through eettest::run and
 * checks its exit status and key=value output. saleArgs builds the common options of one sale, and
 * each test appends the options of its command. Across the tests, status 0 means success, status 1
 * means a runtime error whose output starts with error=, and status 2 means a usage error. Sending
 * goes to an eettest::TestService or to a closed local port.
 */
#include "support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{

using eettest::run;

// These options are shared by message, send and codes: the certificate of taxpayer CZ1212121218
// with its password, then premises, register, receipt number, sale time and total.
std::vector<std::string> saleArgs(const std::string& command)
{
    return {EET_CLI,      command,       "--cert", eettest::ownCert("CZ1212121218"),
            "--password", "eet",         "--dic",  "CZ1212121218",
            "--provoz",   "273",         "--pokl", "/5546/RO24",
            "--porad",    "0/6460/ZQ42", "--time", "2016-08-05T00:30:12+02:00",
            "--total",    "34113.00"};
}

TEST(Cli, MessageHonoursItsOptions)
{
    auto args = saleArgs("message");
    // --repeat, --verify-mode and --simplified must show up as prvni_zaslani false, overeni true
    // and rezim 1. Each --param maps a name to an attribute, here T_Zakl_DPH1 to zakl_dan1 and
    // T_DPH1 to dan1.
    for (const char* a :
         {"--sent", "2016-08-05T00:30:15+02:00", "--uuid", "b3a09b52-7c87-4014-a496-4c7a53cf9120", "--repeat",
          "--verify-mode", "--simplified", "--param", "T_Zakl_DPH1=28193.00", "--param", "T_DPH1=5920.00"})
        args.push_back(a);
    auto r = run(args);
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* expected :
         {"uuid_zpravy=\"b3a09b52-7c87-4014-a496-4c7a53cf9120\"", "dat_odesl=\"2016-08-05T00:30:15+02:00\"",
          "prvni_zaslani=\"false\"", "overeni=\"true\"", "rezim=\"1\"", "zakl_dan1=\"28193.00\"",
          "dan1=\"5920.00\"", "<ds:SignatureValue>"})
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected;

    auto unknown = run({EET_CLI, "message", "--param", "T_X=1"});
    // A parameter name outside the known list is a usage error, status 2.
    EXPECT_EQ(unknown.status, 2);
}

TEST(Cli, SendPrintsFikAndExitsZeroOnlyWithIt)
{
    eettest::TestService service;
    auto args = saleArgs("send");
    // The answer CA lets the program check the signed answer of the test service.
    args.insert(args.end(), {"--url", service.url(), "--answer-ca", service.answerCa()});
    auto ok = run(args);
    EXPECT_EQ(ok.status, 0) << ok.out;
    // rfind(x, 0) == 0 means the output starts with x, so fik= must be the first line and
    // received= must follow on a line of its own.
    EXPECT_EQ(ok.out.rfind("fik=", 0), 0u) << ok.out;
    EXPECT_NE(ok.out.find("\nreceived="), std::string::npos) << ok.out;

    auto failing = saleArgs("send");
    // A port with nothing listening, and a 1000 ms timeout, so the refusal comes at once and gives
    // status 1.
    failing.insert(failing.end(), {"--url", "http://127.0.0.1:" + std::to_string(eettest::closedPort()) + "/",
                                   "--timeout", "1000"});
    auto refused = run(failing);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out.rfind("error=Server EET odmítl spojení", 0), 0u) << refused.out;
}

TEST(Cli, CertPrintsDicValidityAndIssuer)
{
    // The own certificate has a demo CA as issuer and is not expired. The output lines are dic,
    // not_after, issuer and expired.
    auto own = run({EET_CLI, "cert", "--cert", eettest::ownCert("CZ683555118"), "--password", "eet"});
    ASSERT_EQ(own.status, 0) << own.out;
    EXPECT_NE(own.out.find("dic=CZ683555118\n"), std::string::npos) << own.out;
    EXPECT_NE(own.out.find("\nnot_after=20"), std::string::npos) << own.out;
    EXPECT_NE(own.out.find("CN=EET CA Demo"), std::string::npos) << own.out;
    EXPECT_NE(own.out.find("expired=no"), std::string::npos) << own.out;

    auto wrong = run({EET_CLI, "cert", "--cert", eettest::ownCert("CZ683555118"), "--password", "x"});
    // A wrong password is a runtime error (status 1) rather than a usage error.
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.out.rfind("error=Chybné heslo", 0), 0u) << wrong.out;
}

// The published playground file: its real dates and issuer.
TEST(Cli, CertPrintsThePlaygroundFileAsPublished)
{
    REQUIRE_SHARED_EET();
    auto r = run({EET_CLI, "cert", "--cert", eettest::playgroundCert("CZ683555118"), "--password", "eet"});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("dic=CZ683555118\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("not_after=2022-08-08T19:25:18Z\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("issuer=CN=EET CA 1 Playground"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("expired=yes"), std::string::npos) << r.out;
}

// Status 2 for no command, an unknown command, an unknown option, and a known command with
// required options missing.
TEST(CliUsage, UnknownCommandOrOptionIsAUsageError)
{
    EXPECT_EQ(run({EET_CLI}).status, 2);
    EXPECT_EQ(run({EET_CLI, "frobnicate"}).status, 2);
    EXPECT_EQ(run({EET_CLI, "codes", "--nonsense", "1"}).status, 2);
    EXPECT_EQ(run({EET_CLI, "codes", "--cert", "x.p12"}).status, 2); // required options missing
}

} // namespace

// "eetclient answer" reads a plain file only: a folder or a pipe is named for what it is,
// and a pipe never holds the command.
TEST(Cli, AnswerReadsOnlyAPlainFile)
{
    eettest::TempDir dir;
    auto folder = run({EET_CLI, "answer", dir.path()}, {}, true);
    EXPECT_EQ(folder.status, 1);
    EXPECT_NE(folder.out.find("je složka"), std::string::npos) << folder.out;
    const std::string fifo = dir.path() + "/odpoved.xml";
    // Opening a FIFO for reading blocks until a writer appears, so the file type must be checked
    // before any open. The command fails with status 1 and names the pipe as not a plain file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto pipe = run({EET_CLI, "answer", fifo}, {}, true);
    EXPECT_EQ(pipe.status, 1);
    EXPECT_NE(pipe.out.find("není obyčejný soubor"), std::string::npos) << pipe.out;
}
