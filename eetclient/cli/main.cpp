// Command-line tool of the EET client component: compute PKP/BKP, print a signed message,
// register a sale, check a saved answer, inspect a certificate. Interface version 3 or 4
// (EET 2.0): send takes it from --url, --protocol overrides.

#include "eetclient/answer.h"
#include "eetclient/eetclient.h"
#include "eetclient/formats.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Printed to stderr after every usage error and to stdout for help; the Czech text is the only
// help the tool has, so a new option must be added both here and to withValue or the flag tests in
// parse.
const char* kUsage =
    "použití:\n"
    "  eetclient codes   --cert FILE --password PW --dic DIC --provoz N --pokl ID --porad NUM\n"
    "                    --time DATETIME --total AMOUNT\n"
    "  eetclient message (volby jako codes) [--sent DATETIME] [--uuid UUID] [--repeat] [--verify-mode]\n"
    "                    [--simplified] [--param NAME=VALUE]... [--protocol 3|4]\n"
    "                    [--poverujici DIC|EIC] [--vice-poplatniku]\n"
    "  eetclient send    --url URL (volby jako message) [--timeout MS] [--cafile PEM] [--strict]\n"
    "                    [--answer-ca FILE]\n"
    "  eetclient answer  [--answer-ca FILE] FILE\n"
    "  eetclient cert    --cert FILE --password PW\n"
    "Rozhraní 4 (EET 2.0): --dic je EIČ (eic_popl), --provoz číslo evidenční jednotky (id_jednotky);\n"
    "posílají se jen parametry T_Urc_Cerp a T_Cerp_Zuct; příkaz codes pro ně neexistuje.\n";

// Holds the parsed command line. values keeps the last value given for each option that takes one,
// so a repeated option overwrites the earlier one. params keeps every --param in order, and
// positional keeps bare words such as the answer file.
struct Options {
    std::map<std::string, std::string> values;
    std::vector<std::string> params;
    std::vector<std::string> positional;
    bool repeat = false, verify = false, simplified = false, strict = false, severalTaxpayers = false;
};

// Exit code 2 marks a usage error, apart from 1 (the operation ran but failed) and 0.
int usage(const std::string& message)
{
    if (!message.empty())
        std::cerr << "eetclient: " << message << "\n";
    std::cerr << kUsage;
    return 2;
}

// Starts at argv[2] because argv[1] is the command, which main reads. An option listed in
// withValue takes the next word even when that word begins with "--", so "--password --dic" stores
// "--dic" as the password. Any other word starting with "--" is an error, and all remaining words
// are positional.
bool parse(int argc, char** argv, Options& o, std::string& error)
{
    static const char* withValue[] = {"--cert",   "--password",  "--dic",      "--provoz",
                                      "--pokl",   "--porad",     "--time",     "--total",
                                      "--sent",   "--uuid",      "--url",      "--timeout",
                                      "--cafile", "--answer-ca", "--protocol", "--poverujici"};
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--repeat")
            o.repeat = true;
        else if (a == "--verify-mode")
            o.verify = true;
        else if (a == "--simplified")
            o.simplified = true;
        else if (a == "--strict")
            o.strict = true;
        else if (a == "--vice-poplatniku")
            o.severalTaxpayers = true;
        else if (a == "--param") {
            // A trailing --param with nothing after it is reported here instead of reading past
            // argv.
            if (i + 1 >= argc) {
                error = "--param potřebuje NAME=VALUE";
                return false;
            }
            // The NAME=VALUE text is split later, in configure, so a pair without '=' still passes
            // parsing.
            o.params.push_back(argv[++i]);
        } else if (a.rfind("--", 0) == 0) {
            bool known = false;
            for (const char* w : withValue)
                known = known || a == w;
            if (!known) {
                error = "neznámá volba " + a;
                return false;
            }
            if (i + 1 >= argc) {
                error = a + " potřebuje hodnotu";
                return false;
            }
            o.values[a] = argv[++i];
        } else
            o.positional.push_back(a);
    }
    return true;
}

// The std::invalid_argument reaches main, which prints the message and the usage text and exits
// with 2.
std::string need(const Options& o, const std::string& name)
{
    auto it = o.values.find(name);
    if (it == o.values.end())
        throw std::invalid_argument("chybí volba " + name);
    return it->second;
}

// An absent option and one given as an empty string both give an empty text, and callers treat
// empty as not set.
std::string opt(const Options& o, const std::string& name)
{
    auto it = o.values.find(name);
    return it == o.values.end() ? std::string() : it->second;
}

// Prefixes each line of a multi-line text with key=, so the output stays one key=value per line.
// For example, "a\nb" with the key "error" prints "error=a" and "error=b". An empty text prints
// nothing.
void printLines(const std::string& key, const std::string& text)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        std::cout << key << "=" << line << "\n";
}

// Required options throw here before any certificate is loaded. --simplified selects mode 1, and
// otherwise mode 0 is used.
void configure(eet::Klient& k, const Options& o)
{
    k.CertSb(need(o, "--cert"));
    k.CertHeslo(opt(o, "--password"));
    k.DIC(need(o, "--dic"));
    k.IDProvoz(need(o, "--provoz"));
    k.IDPokl(need(o, "--pokl"));
    k.SetMode(o.simplified ? 1 : 0);
    k.SetVerification(o.verify);
    k.SetSwitch(o.strict);
    k.SetUUID(opt(o, "--uuid"));
    k.EICPoverujiciho(opt(o, "--poverujici"));
    k.PovereniVicePopl(o.severalTaxpayers);
    const std::string protocol = opt(o, "--protocol");
    // Only the literal texts "3" and "4" reach std::stoi, so it never throws. Without --protocol
    // the client derives the version itself.
    if (!protocol.empty() &&
        ((protocol != "3" && protocol != "4") || k.SetProtocol(std::stoi(protocol)) != 0))
        throw std::invalid_argument("--protocol očekává 3 nebo 4");
    for (const std::string& p : o.params) {
        // Splits at the first '=', so a value may itself contain '='. When there is no '=',
        // substr(0, npos) is the whole word, which is then reported as the unknown name.
        auto eq = p.find('=');
        if (eq == std::string::npos || k.SetParam(p.substr(0, eq), p.substr(eq + 1)) != 0)
            throw std::invalid_argument("neznámý parametr " + p.substr(0, eq) +
                                        " (T_Zakl_DPH0 … T_Cerp_Zuct)");
    }
}

// cert and answer work without a Klient, while codes, message and send build one. The result is
// the exit code: 1 when an answer or a send yields no code.
int run(const std::string& command, const Options& o)
{
    if (command == "cert") {
        eet::CertificateInfo info = eet::inspectCertificate(need(o, "--cert"), opt(o, "--password"));
        std::cout << "dic=" << info.dic << "\nsubject=" << info.subject << "\nissuer=" << info.issuer
                  << "\nnot_before=" << info.notBefore << "\nnot_after=" << info.notAfter
                  << "\nexpired=" << (info.expired ? "yes" : "no")
                  << "\nenvironment=" << eet::environmentName(info.environment) << "\n";
        return 0;
    }
    if (command == "answer") {
        if (o.positional.size() != 1)
            throw std::invalid_argument("answer potřebuje právě jeden soubor");
        // A folder opens as a stream that reads nothing; say what it is instead.
        std::error_code ec;
        if (std::filesystem::is_directory(o.positional[0], ec))
            throw eet::Chyba("„" + o.positional[0] + "“ je složka, ne soubor s odpovědí");
        // An answer of the service is a few kilobytes; a pipe or a device is never read.
        if (std::filesystem::exists(o.positional[0], ec) &&
            !std::filesystem::is_regular_file(o.positional[0], ec))
            throw eet::Chyba("„" + o.positional[0] + "“ není obyčejný soubor");
        if (std::filesystem::is_regular_file(o.positional[0], ec) &&
            std::filesystem::file_size(o.positional[0], ec) > 1024 * 1024)
            throw eet::Chyba("Soubor „" + o.positional[0] +
                             "“ je větší než 1 MB; odpověď EET tak velká není");
        std::ifstream in(o.positional[0], std::ios::binary);
        if (!in)
            throw eet::Chyba("Soubor nelze otevřít: " + o.positional[0]);
        std::ostringstream text;
        text << in.rdbuf();
        const eet::Answer answer = eet::parseAnswer(text.str());
        // No expected uuid or BKP is passed, because no sent message is known for a saved answer;
        // only the answer itself and its signature against the anchors are checked.
        eet::AnswerOutcome out = eet::evaluateAnswer(
            answer, eet::AnswerAnchors::forAnswers(opt(o, "--answer-ca")), nullptr, nullptr);
        // Success means a non-empty code. The error text may still carry warnings, which are
        // printed as warning= lines.
        const bool ok = !out.fik.empty();
        if (ok) {
            std::cout << (out.protocol == 4 ? "pok=" : "fik=") << out.fik << "\nreceived=" << out.receivedAt
                      << "\n";
            printLines("warning", out.error);
        } else
            printLines("error", out.error);
        // Version 3 output stays as it always was; version 4 also names the message and says
        // whether the answer came from the playground.
        if (out.protocol == 4 && !answer.uuid.empty())
            std::cout << "uuid=" << answer.uuid << "\n";
        if (out.protocol == 4 && out.test)
            std::cout << "test=true\n";
        return ok ? 0 : 1;
    }
    if (command != "codes" && command != "message" && command != "send")
        throw std::invalid_argument("neznámý příkaz " + command);

    eet::Klient k;
    // Only send takes a URL. Without one, Klient builds codes and message for interface 3 unless
    // --protocol 4 is given.
    if (command == "send")
        k.SetURL(need(o, "--url"));
    configure(k, o);
    // All three are read before the version check below, so a missing one is reported first.
    const std::string porad = need(o, "--porad"), time = need(o, "--time"), total = need(o, "--total");
    if (command == "codes" && opt(o, "--protocol") == "4")
        throw std::invalid_argument("codes: rozhraní EET 2.0 (v4) nemá PKP ani BKP");
    if (command == "send") {
        // atoi gives 0 for text that is not a number, and SetTimeout turns 0 or a negative value
        // into 2000 ms.
        if (!opt(o, "--timeout").empty())
            k.SetTimeout(std::atoi(opt(o, "--timeout").c_str()));
        k.SetCAFile(opt(o, "--cafile"));
        k.SetAnswerCAFile(opt(o, "--answer-ca"));
        // --repeat clears the first-sending flag, which becomes prvni_zaslani="false" in the
        // message.
        bool ok = k.Send(!o.repeat, porad, time, opt(o, "--sent"), total);
        const bool v4 = k.GetProtocol() == 4;
        if (ok) {
            std::cout << (v4 ? "pok=" : "fik=") << k.GetFIK() << "\nreceived=" << k.GetReceivedAt() << "\n";
            printLines("warning", k.GetError());
        } else
            printLines("error", k.GetError());
        // Printed after both success and failure, so the message's uuid is known either way.
        std::cout << "uuid=" << k.GetUUID() << "\n";
        // A BKP exists only under interface 3.
        if (!v4)
            std::cout << "bkp=" << k.GetBKP() << "\n";
        if (v4 && k.GetTest())
            std::cout << "test=true\n";
        if (!k.GetTransactionId().empty())
            std::cout << "transaction=" << k.GetTransactionId() << "\n";
        return ok ? 0 : 1;
    }
    // Prepare throws eet::Chyba on any invalid input; main prints it as error= lines and exits
    // with 1.
    k.Prepare(!o.repeat, porad, time, opt(o, "--sent"), total);
    if (command == "codes")
        std::cout << "pkp=" << k.GetPKP() << "\nbkp=" << k.GetBKP() << "\n";
    else
        std::cout << k.GetXML();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage({});
    std::string command = argv[1];
    // Help goes to stdout with exit code 0, unlike a usage error.
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    Options o;
    std::string error;
    if (!parse(argc, argv, o, error))
        return usage(error);
    try {
        return run(command, o);
    } catch (const std::invalid_argument& e) {
        return usage(e.what());
    } catch (const std::exception& e) {
        printLines("error", e.what());
        return 1;
    }
}
