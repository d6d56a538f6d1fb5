// quillon-cli run as a process: forms and their aliases, exit statuses, the log on standard output,
// the derived output name, --dry-run, --quiet, depths, each form's ciphers as openssl reads them, and
// issuers from trust stores with a server's set of files.
#include "crypto/openssl_includes.h"
#include "doc/VortlaneDoc.h"
#include "doc/input_route.h"
#include "tests/cli/cli_process.h"
#include "tests/support/sample_set.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

std::string Unix(std::string log) {
    std::string text;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (!(log[i] == '\r' && i + 1 < log.size() && log[i + 1] == '\n')) text += log[i];
    }
    return text;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::vector<fs::path> Listing(const fs::path& dir) {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Each form name and alias, in any case, picks the form: the output gets that form's extension and
// holds what the form writes.
struct FormRow {
    const char* given;
    const char* extension;
    const char* logLine;
};

void PrintTo(const FormRow& row, std::ostream* os) { *os << "-f " << row.given; }

class CliFormTest : public ::testing::TestWithParam<FormRow> {};

TEST_P(CliFormTest, PicksTheFormByNameOrAlias) {
    const FormRow& row = GetParam();
    qfix::SampleSet s;
    const bool request = std::string(row.extension) == ".req";
    fs::path last = request ? s.dir.file("request.pem") : s.key;
    if (request) {
        qfix::write_req(last, qfix::make_req(qfix::cn("Quillon Test Request"), s.chain.keys[2]).get(), qfix::Form::Pem);
    }
    std::vector<std::string> args = {"-f", row.given, "--passout", "pass:form-test"};
    if (!request) {
        for (const fs::path& in : {s.root, s.intermediate, s.leaf, s.crl}) args.push_back(in.string());
        args.push_back("-d");
        args.push_back("2");  // the intermediate's CRL carries the depth of the leaf it covers
    }
    args.push_back(last.string());

    CliResult r = RunCli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(row.logLine), std::string::npos) << r.out;
    fs::path written = last;
    written.replace_extension(row.extension);
    EXPECT_TRUE(fs::exists(written)) << written;
}

INSTANTIATE_TEST_SUITE_P(NamesAndAliases, CliFormTest,
                         ::testing::Values(FormRow{"Certificate", ".cer", "Output Certificate file: 2\n"},
                                           FormRow{"cert", ".cer", "Output Certificate file: 2\n"},
                                           FormRow{"CERTIFICATE", ".cer", "Output Certificate file: 2\n"},
                                           FormRow{"crl", ".crl", "Output CRL file:\n"},
                                           FormRow{"Crl", ".crl", "Output CRL file:\n"},
                                           FormRow{"PrivateKey", ".key", "Output Private Key file:\n"},
                                           FormRow{"key", ".key", "Output Private Key file:\n"},
                                           FormRow{"PKCS#12", ".p12", "Output PKCS#12 file:\n"},
                                           FormRow{"P12", ".p12", "Output PKCS#12 file:\n"},
                                           FormRow{"pkcs#7", ".p7b", "Output PKCS#7 file:\n"},
                                           FormRow{"p7", ".p7b", "Output PKCS#7 file:\n"},
                                           FormRow{"PKCS#8", ".crtx", "Output encrypted PKCS#8 file:\n"},
                                           FormRow{"p8", ".crtx", "Output encrypted PKCS#8 file:\n"},
                                           FormRow{"CertReq", ".req", "Output Certificate Request file: 0\n"},
                                           FormRow{"req", ".req", "Output Certificate Request file: 0\n"}));

// Everything that is not a valid command line ends with status 2, a message on standard error and
// nothing read or written.
TEST(CliUsage, RefusesBadCommandLinesWithStatusTwo) {
    qfix::SampleSet s;
    const std::string in = s.leaf.string();
    const std::vector<std::vector<std::string>> rows = {
        {},                    // no input
        {"-q"},                // options but no input
        {"--bogus", in},       // unknown long option
        {"-x", in},            // unknown short option
        {"-f", "pkcs12", in},  // not a form name nor an alias
        {"-f", "", in},
        {"-e", "base64", in},
        {"-c", "aes256", in},  // Certificate takes no cipher
        {"-f", "p7", "-c", "none", in},
        {"-f", "p8", "-c", "3des128", in},  // a button the window disables for that form
        {"-f", "key", "-c", "rc2-40", in},
        {"-f", "p12", "-c", "none", in},
        {"-f", "p12", "-c", "aes128", in},
        {"-f", "p12", "-c", "aes256", "-c", "aes256", in},  // once only
        {"-f", "p12", "--iter", "0", in},
        {"-f", "p12", "--iter", "10000001", in},
        {"-f", "key", "--iter", "1000", in},  // no iteration count in a traditional PEM key
        {"-f", "p8", "-c", "none", "--iter", "1000", in},
        {"-f", "p12", "--for", "windows-xp", in},  // no such target
        {"--for", "macos", in},                    // Certificate takes no cipher
        {"--for", "java-truststore", in},          // a trust store is a PKCS#12
        {"-f", "p12", "--for", "java-truststore", "--layout", "pfx", "--out-dir", "x", in},
        {"-d", "1.5", in},  // depths are integers, as the depth field takes them
        {"-d", "two", in},
        {"-d", "", in},
        {"-d", " 1", in},
        {"-d", "99999999999", in},  // beyond int
        {"-o", "", in},
        {"--passin", "secret", in},  // no source prefix
        {"--passout", "fd:x", in},
        {"--passin", "env:", in},
        {in, "-f"},           // missing argument
        {"--quiet=yes", in},  // a flag takes no argument
    };
    for (const auto& args : rows) {
        CliResult r = RunCli(args);
        std::string shown;
        for (const auto& a : args) shown += "[" + a + "] ";
        EXPECT_EQ(r.status, 2) << shown << r.err;
        EXPECT_NE(r.err.find("quillon-cli: "), std::string::npos) << shown;
        EXPECT_NE(r.err.find("--help"), std::string::npos) << shown;
        EXPECT_TRUE(r.out.empty()) << shown;
    }
    EXPECT_EQ(Listing(s.dir.path()).size(), 7u);
    EXPECT_NE(RunCli({"-c", "des64", "-f", "p8", in}).status, 2);  // -f may follow -c
    EXPECT_NE(RunCli({"-f", "p8", "-c", "3des128", in}).err.find("choose des64 | rc2-40 | none | aes256"),
              std::string::npos);
    for (const auto& args : {std::vector<std::string>{"-f", "p12", "--for", "nope", in}, {"--for", "macos", in}})
        EXPECT_NE(RunCli(args).err.find("modern | windows | windows-legacy"), std::string::npos);
    EXPECT_NE(
        RunCli({"-f", "cert", "-c", "none", in}).err.find("PKCS#12: 3des128 | 3des192 | rc2-40 | rc2-128 | aes256"),
        std::string::npos);
}

TEST(CliUsage, UsageErrorsNeverRepeatAPassPhrase) {
    qfix::SampleSet s;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--passin", "Pass:hunter2", s.leaf.string()},
                                                 std::vector<std::string>{"--passwd=hunter2", s.leaf.string()},
                                                 std::vector<std::string>{"--pass=hunter2", s.leaf.string()}}) {
        CliResult r = RunCli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.find("hunter2"), std::string::npos) << r.err;
    }
}

TEST(CliUsage, HelpListsEveryOptionAndVersionNamesTheProgram) {
    CliResult help = RunCli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: quillon-cli [OPTION]... INPUT...\n", 0), 0u);
    for (const char* option : {"-f, --form FORM",
                               "-e, --encoding ENC",
                               "-c, --cipher NAME",
                               "-d, --depth N",
                               "-o, --output FILE",
                               "--passin SRC",
                               "--passout SRC",
                               "--one-by-one",
                               "-n, --dry-run",
                               "-q, --quiet",
                               "-h, --help",
                               "--version",
                               "pass:TEXT | env:VAR | file:PATH",
                               "--iter N",
                               "  PrivateKey  des64 | 3des192 | none | aes256 (default)\n",
                               "  PKCS#12     3des128 | 3des192 | rc2-40 | rc2-128 | aes256 (default)\n",
                               "  PKCS#8      des64 | rc2-40 | none | aes256 (default)\n",
                               "legacy provider",
                               "  java-legacy      Java 8 before 8u301 ",
                               "--for TARGET",
                               "other users of this machine"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(help.out.find("10013"), std::string::npos);  // ciphers by name, never by identifier
    EXPECT_EQ(RunCli({"-h"}).out, help.out);

    CliResult version = RunCli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("quillon-cli ", 0), 0u);
}

// Standard output is the document's own log, with "\r\n" as "\n": the six inputs of the classic example,
// read one at a time, then one Convert.
TEST(CliLog, StandardOutputIsTheDocumentsLog) {
    qfix::SampleSet s;
    const std::vector<fs::path> inputs = {s.leaf, s.intermediate, s.root, s.crl, s.key, s.unrelated};
    CVortlaneDoc doc;
    CString log;
    for (const fs::path& in : inputs) {
        ASSERT_TRUE(OpenInput(doc, in.string(), &log).accepted) << in;
    }
    ASSERT_NE(doc.WriteOutput(s.dir.file("by-document.cer").string(), 2, &log), 0);

    std::vector<std::string> args = {"--one-by-one", "-d", "2"};
    for (const fs::path& in : inputs) args.push_back(in.string());
    CliResult r = RunCli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Unix(log));
    EXPECT_EQ(Count(r.out, "++Check One PKCS#12Bag, type="), 6u);
    EXPECT_EQ(Count(r.out, "--Clean One PKCS#12Bag, type=11003\n"), 1u);
    EXPECT_EQ(qfix::read_bytes(s.dir.file("unrelated.cer")), qfix::read_bytes(s.dir.file("by-document.cer")));
    EXPECT_TRUE(r.err.empty()) << r.err;
}

// The default name follows the last accepted input, not the last one given.
TEST(CliOutputName, DerivedFromTheLastAcceptedInput) {
    qfix::SampleSet s;
    CliResult r = RunCli({"-f", "p7", s.root.string(), s.leaf.string(), s.intermediate.string(), s.junk.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(s.dir.file("intermediate.p7b")));
    EXPECT_FALSE(fs::exists(s.dir.file("notes.p7b")));
    EXPECT_FALSE(fs::exists(s.dir.file("leaf.p7b")));

    fs::path chosen = s.dir.file("chosen name.der");
    r = RunCli({"-o", chosen.string(), s.root.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(qfix::read_bytes(chosen), qfix::der_of(s.chain.certs[0].get()));
}

TEST(CliRun, DryRunReadsAndArrangesButWritesNothing) {
    qfix::SampleSet s;
    const auto before = Listing(s.dir.path());
    CliResult r =
        RunCli({"-n", "-f", "p12", s.root.string(), s.intermediate.string(), s.leaf.string(), s.key.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Private Key -- 2\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Output"), std::string::npos) << r.out;
    EXPECT_EQ(Listing(s.dir.path()), before);
}

// The key, its certificate and the two above it, as the PKCS#12 file holds them.
std::string Pkcs12Contents(const fs::path& path, const char* pass) {
    const qfix::Bytes bytes = qfix::read_bytes(path);
    const unsigned char* p = bytes.data();
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(bytes.size()));
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* ca = nullptr;
    std::string contents = "unreadable";
    if (p12 && PKCS12_parse(p12, pass, &key, &cert, &ca) == 1 && key && cert) {
        auto text = [](const qfix::Bytes& b) { return std::string(b.begin(), b.end()) + "|"; };
        contents = text(qfix::public_der(key)) + text(qfix::der_of(cert));
        for (int i = 0; i < sk_X509_num(ca); ++i) contents += text(qfix::der_of(sk_X509_value(ca, i)));
    }
    EVP_PKEY_free(key);
    X509_free(cert);
    sk_X509_pop_free(ca, X509_free);
    PKCS12_free(p12);
    return contents;
}

// A command line hands over all its inputs at once: every order of a chain's four files gives the same
// PKCS#12. One by one, a key given before its certificate is cleaned before the certificate arrives.
TEST(CliRun, EveryArgumentOrderGivesTheSamePkcs12) {
    qfix::SampleSet s;
    std::vector<fs::path> files = {s.root, s.intermediate, s.leaf, s.key};
    std::sort(files.begin(), files.end());
    const fs::path out = s.dir.file("out.p12");
    std::string first;
    do {
        std::vector<std::string> args = {"-q", "-f", "p12", "--passout", "pass:order", "-o", out.string()};
        for (const fs::path& f : files) args.push_back(f.string());
        CliResult r = RunCli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string contents = Pkcs12Contents(out, "order");
        if (first.empty()) first = contents;
        EXPECT_EQ(contents, first);
    } while (std::next_permutation(files.begin(), files.end()));
    EXPECT_EQ(first.find("unreadable"), std::string::npos);
    const qfix::Bytes root = qfix::der_of(s.chain.certs[0].get());
    EXPECT_NE(first.find(std::string(root.begin(), root.end())), std::string::npos);  // the whole chain is there

    CliResult oneByOne = RunCli({"--one-by-one", "-q", "-f", "p12", "--passout", "pass:order", "-o", out.string(),
                                 s.key.string(), s.root.string(), s.intermediate.string(), s.leaf.string()});
    EXPECT_EQ(oneByOne.status, 1);
}

TEST(CliRun, QuietPrintsNoLogButStillWrites) {
    qfix::SampleSet s;
    CliResult r = RunCli({"-q", "-e", "pem", s.root.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(qfix::read_bytes(s.dir.file("root.cer")), qfix::pem_of(s.chain.certs[0].get()));
}

// Status 0 only when a file was written; 1 when nothing was, with the reason on standard error.
TEST(CliRun, ExitStatusSaysWhetherAFileWasWritten) {
    qfix::SampleSet s;
    struct Row {
        std::vector<std::string> args;
        int status;
        const char* errText;
    };
    const std::vector<Row> rows = {
        {{s.root.string(), s.intermediate.string()}, 0, ""},
        {{"-d", "1", s.root.string(), s.intermediate.string()}, 0, ""},
        {{s.junk.string()}, 1, "no input accepted"},
        {{"-n", s.junk.string()}, 1, "no input accepted"},
        {{"-f", "crl", s.root.string()}, 1, "cannot find CRL"},
        {{"-d", "3", s.root.string(), s.intermediate.string()}, 1, "cannot find Certificate"},
        {{"-d", "-1", s.root.string()}, 1, "cannot find Certificate"},
        {{"-d", "256", s.root.string()}, 1, "cannot find Certificate"},  // no wrap to depth 0
        {{"-f", "p12", "--passout", "pass:x", s.root.string(), s.intermediate.string()}, 1, "cannot find PKCS#12"},
        {{"-o", (s.dir.path() / "missing" / "x.cer").string(), s.root.string()},
         1,
         "x.cer (no such file or directory)"},
    };
    for (const Row& row : rows) {
        CliResult r = RunCli(row.args);
        EXPECT_EQ(r.status, row.status) << row.args.back() << ": " << r.err;
        EXPECT_NE(r.err.find(row.errText), std::string::npos) << r.err;
        if (row.status == 0) {
            EXPECT_TRUE(r.err.empty()) << r.err;
        }
    }
    EXPECT_FALSE(fs::exists(s.dir.path() / "missing"));
}

// The typed depth picks the certificate for Certificate; a "+" sign is taken as a user would type it.
TEST(CliRun, DepthPicksTheCertificate) {
    qfix::SampleSet s;
    for (int depth = 0; depth < 3; ++depth) {
        for (const std::string& typed : {std::to_string(depth), "+" + std::to_string(depth)}) {
            fs::path out = s.dir.file("depth.cer");
            CliResult r =
                RunCli({"-d", typed, "-o", out.string(), s.root.string(), s.intermediate.string(), s.leaf.string()});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(qfix::read_bytes(out), qfix::der_of(s.chain.certs[depth].get())) << typed;
        }
    }
}

// Each form with each cipher it takes, written through -c and opened by the openssl command line: by
// a default OpenSSL 3 unless the help says it needs the legacy provider (and then only with it). What
// openssl shows of the file must name the PBE, PRF, cipher, MAC and iteration count expected.
struct CipherRow {
    const char* form;    // key, p8 or p12
    const char* cipher;  // -c, or null: the form's default
    const char* iter;    // --iter, or null
    bool legacy;
    std::vector<std::string> shown;  // in openssl's view of the file, the file itself or standard error
    const char* target = nullptr;    // --for
};

// What openssl pkcs12 -info shows of a file whose certificate safe and key bag share one PBE.
std::vector<std::string> P12Info(const std::string& mac, const std::string& pbe) {
    return {"MAC: " + mac + "\n", "PKCS7 Encrypted data: " + pbe + "\n", "Shrouded Keybag: " + pbe + "\n"};
}
const std::string kAes = "PBES2, PBKDF2, AES-256-CBC, Iteration ", kSha256 = ", PRF hmacWithSHA256";
const std::string k3des = "pbeWithSHA1And3-KeyTripleDES-CBC, Iteration ";

void PrintTo(const CipherRow& row, std::ostream* os) {
    *os << "-f " << row.form << " -c " << (row.cipher ? row.cipher : "(default)") << " --iter "
        << (row.iter ? row.iter : "(default)") << " --for " << (row.target ? row.target : "(default)");
}

class CliCipherTest : public ::testing::TestWithParam<CipherRow> {};

TEST_P(CliCipherTest, WritesTheFormWithThatCipher) {
    const CipherRow& row = GetParam();
    const std::string form = row.form;
    qfix::SampleSet s;
    const fs::path out = s.dir.file("out." + form);
    std::vector<std::string> args = {"-f", form, "-e", "pem", "--passout", "pass:cipher-test", "-o", out.string()};
    if (row.cipher) args.insert(args.end(), {"-c", row.cipher});
    if (row.iter) args.insert(args.end(), {"--iter", row.iter});
    if (row.target) args.insert(args.end(), {"--for", row.target});
    args.insert(args.end(),
                {s.root.string(), s.intermediate.string(), s.leaf.string(), s.crl.string(), s.key.string()});
    CliResult r = RunCli(args);
    ASSERT_EQ(r.status, 0) << r.err;

    const std::string file = " -passin pass:cipher-test -in '" + out.string() + "'";
    const std::string open = form == "p12" ? "openssl pkcs12 -info -nodes" + file : "openssl pkey" + file;
    const std::string legacy = form == "p12" ? " -legacy" : " -provider legacy -provider default";
    qfix::CommandResult opened = qfix::run_command(open + (row.legacy ? legacy : "") + " 2>&1");
    EXPECT_EQ(opened.status, 0) << opened.out;
    EXPECT_NE(opened.out.find("PRIVATE KEY-----"), std::string::npos) << opened.out;
    if (row.legacy) {
        EXPECT_NE(qfix::run_command(open + " 2>&1").status, 0);
    }
    std::string shown = opened.out + r.err;
    for (unsigned char c : qfix::read_bytes(out)) shown += static_cast<char>(c);
    if (form == "p8") shown += qfix::run_command("openssl asn1parse -in '" + out.string() + "'").out;
    for (const std::string& expected : row.shown)
        EXPECT_NE(shown.find(expected), std::string::npos) << expected << "\n" << shown;
}

// 2048 is 0x0800, 1000 0x03E8, 600000 0x0927C0 in what asn1parse shows.
INSTANTIATE_TEST_SUITE_P(
    FormsAndCiphers, CliCipherTest,
    ::testing::Values(
        CipherRow{"key", nullptr, nullptr, false, {"DEK-Info: AES-256-CBC"}},  // as --for modern
        CipherRow{"key", "des64", nullptr, true, {"DEK-Info: DES-CBC"}},
        CipherRow{"key", "3DES192", nullptr, false, {"DEK-Info: DES-EDE3-CBC"}},
        CipherRow{"key", "none", nullptr, false, {"PRIVATE KEY-----\nMII"}},
        CipherRow{"key", "aes256", nullptr, false, {"DEK-Info: AES-256-CBC"}},
        CipherRow{"p8", nullptr, nullptr, false, {"PBES2", "PBKDF2", ":0927C0", "hmacWithSHA256", "aes-256-cbc"}},
        CipherRow{"p8", nullptr, nullptr, true, {"pbeWithMD5AndDES-CBC", ":C350"}, "java-legacy"},
        CipherRow{"key", nullptr, nullptr, false, {"DEK-Info: DES-EDE3-CBC"}, "java-legacy"},
        CipherRow{"p8", "rc2-40", "1000", true, {"pbeWithSHA1And40BitRC2-CBC", ":03E8"}},
        CipherRow{"p8", "none", nullptr, false, {"-----BEGIN PRIVATE KEY-----"}},
        CipherRow{"p8", "aes256", nullptr, false, {"PBES2", "PBKDF2", ":0927C0", "hmacWithSHA256", "aes-256-cbc"}},
        // Without -c, as --for modern; each target as its row of the table says.
        CipherRow{"p12", nullptr, nullptr, false, P12Info("sha256, Iteration 600000", kAes + "600000" + kSha256)},
        CipherRow{"p12", nullptr, nullptr, false, P12Info("sha256, Iteration 600000", kAes + "600000" + kSha256),
                  "modern"},
        CipherRow{"p12", nullptr, nullptr, false, P12Info("sha256, Iteration 100000", kAes + "100000" + kSha256),
                  "windows"},
        CipherRow{"p12", nullptr, nullptr, false, P12Info("sha1, Iteration 2000", k3des + "2000"), "windows-legacy"},
        CipherRow{"p12", nullptr, nullptr, false, P12Info("sha1, Iteration 2048", k3des + "2048"), "macos"},
        CipherRow{"p12", nullptr, nullptr, false, P12Info("sha1, Iteration 2048", k3des + "2048"), "iOS"},
        CipherRow{"p12", nullptr, nullptr, false, P12Info("sha1, Iteration 2048", k3des + "2048"), "android"},
        CipherRow{"p12", nullptr, nullptr, false, P12Info("sha256, Iteration 10000", kAes + "10000" + kSha256), "java"},
        CipherRow{"p12", nullptr, nullptr, false, P12Info("sha1, Iteration 100000", k3des + "50000"), "java-legacy"},
        CipherRow{"p12", nullptr, nullptr, false, P12Info("sha256, Iteration 600000", kAes + "600000" + kSha256),
                  "nss"},
        // -c changes the key bag only, and the run warns that the target would refuse the result.
        CipherRow{"p12",
                  "aes256",
                  nullptr,
                  false,
                  {"MAC: sha1, Iteration 2048\n", "PKCS7 Encrypted data: " + k3des + "2048\n",
                   "Shrouded Keybag: " + kAes + "2048" + kSha256,
                   "quillon-cli: warning: -c/--iter leave what --for macos takes: macOS 12–14: PBES2/AES\n"},
                  "macos"},
        CipherRow{"p12",
                  "3des192",
                  "1000",
                  false,
                  {"MAC: sha1, Iteration 1000", "Shrouded Keybag: pbeWithSHA1And3-KeyTripleDES-CBC, Iteration 1000"}},
        CipherRow{
            "p12", "3des128", "1000", false, {"Shrouded Keybag: pbeWithSHA1And2-KeyTripleDES-CBC, Iteration 1000"}},
        CipherRow{"p12", "rc2-40", "1000", true, {"Shrouded Keybag: pbeWithSHA1And40BitRC2-CBC, Iteration 1000"}},
        CipherRow{"p12", "rc2-128", "1000", true, {"Shrouded Keybag: pbeWithSHA1And128BitRC2-CBC, Iteration 1000"}},
        CipherRow{"p12",
                  "aes256",
                  nullptr,
                  false,
                  {"MAC: sha256, Iteration 600000",
                   "PKCS7 Encrypted data: PBES2, PBKDF2, AES-256-CBC, Iteration 600000, PRF hmacWithSHA256",
                   "Shrouded Keybag: PBES2, PBKDF2, AES-256-CBC, Iteration 600000, PRF hmacWithSHA256"}},
        CipherRow{"p12",
                  "aes256",
                  "1000",
                  false,
                  {"MAC: sha256, Iteration 1000", "Shrouded Keybag: PBES2, PBKDF2, AES-256-CBC, Iteration 1000"}}));

// Issuers from trust stores and a server's files, through the real binary. Each row writes into its
// own folder; a file's expected text is what it must begin with, and its mode is checked.
TEST(CliServer, StoresAndLayoutsAsTheRowsSay) {
    qfix::SampleSet s;
    ::umask(022);
    auto text = [](const qfix::Bytes& b) { return std::string(b.begin(), b.end()); };
    const std::string leaf = text(qfix::pem_of(s.chain.certs[2].get()));
    const std::string inter = text(qfix::pem_of(s.chain.certs[1].get()));
    const std::string clearKey = "-----BEGIN PRIVATE KEY-----";
    struct File {
        std::string name, begins;
        int mode;
    };
    struct Row {
        const char* name;
        std::vector<std::string> args;  // "OUT": the row's folder
        std::map<std::string, std::string> env;
        int status;
        std::string out, err;  // found in standard output and standard error
        std::vector<File> files;
        std::function<void(const fs::path&)> before = {};
    };
    // The system's folder as OpenSSL's rehash leaves it: the root under its subject hash only.
    const fs::path hashed = s.dir.file("hashed");
    char rootLink[16];
    std::snprintf(rootLink, sizeof rootLink, "%08lx.0",
                  X509_NAME_hash_ex(X509_get_subject_name(s.chain.certs[0].get()), nullptr, nullptr, nullptr));
    fs::create_directory(hashed);
    fs::copy_file(s.root, hashed / rootLink);
    const std::string I = s.intermediate.string(), R = s.root.string(), L = s.leaf.string(), K = s.key.string();
    const std::vector<Row> rows = {
        {"certbot from stores, explained",
         {L, K, "--ca-file", I, "--ca-file", R, "--layout", "certbot", "--out-dir", "OUT", "--explain"},
         {},
         0,
         "      origin (added-from-store): not an input",
         "",
         {{"cert.pem", leaf, 0644},
          {"chain.pem", inter, 0644},
          {"fullchain.pem", leaf + inter, 0644},
          {"privkey.pem", clearKey, 0600}}},
        {"other orders, the system's bundle and hashed folder: the same files",
         {"--system-ca", K, L, "--layout", "certbot", "--out-dir", "OUT"},
         {{"SSL_CERT_FILE", I}, {"SSL_CERT_DIR", s.dir.file("none").string() + ":" + hashed.string()}},
         0,
         "Issuer added from " + hashed.string() + "/" + std::string(rootLink) + ": O=Quillon Tests, CN=Level 0\n",
         "",
         {{"cert.pem", leaf, 0644},
          {"chain.pem", inter, 0644},
          {"fullchain.pem", leaf + inter, 0644},
          {"privkey.pem", clearKey, 0600}}},
        {"missing issuer: named; the layout refused",
         {L, K, "--ca-file", R, "--ca-file", s.junk.string(), "--layout", "certbot", "--out-dir", "OUT"},
         {},
         1,
         "Issuer not found in the trust stores: O=Quillon Tests, CN=Level 1 (the certificate names no caIssuers URL)",
         "trust store: skipped " + s.junk.string() + " (",
         {}},
        {"a bundle of roots as inputs: the hint",
         {"-n", R, s.unrelated.string(), L},
         {},
         0,
         "",
         "the inputs hold 2 self-signed certificates that issued nothing else among them",
         {}},
        {"haproxy, key encrypted",
         {L, K, I, R, "--passout", "pass:srv", "--layout", "haproxy", "--out-dir", "OUT"},
         {},
         0,
         "Output haproxy layout",
         "",
         {{"haproxy.pem", leaf + inter + "-----BEGIN ENCRYPTED PRIVATE KEY", 0600}}},
        {"k8s named",
         {L, K, I, R, "--name", "my-site", "--layout", "k8s", "--out-dir", "OUT"},
         {},
         0,
         "",
         "",
         {{"tls-secret.yaml", "apiVersion: v1\nkind: Secret\nmetadata:\n  name: my-site\ntype: kubernetes.io/tls\n",
           0600}}},
        {"pfx",
         {L, K, I, R, "--passout", "pass:pfx", "--layout", "pfx", "--out-dir", "OUT"},
         {},
         0,
         "",
         "",
         {{"bundle.p12", "", 0600}}},
        {"one target cannot be written: nothing new, the old file whole",
         {L, K, I, R, "--layout", "certbot", "--out-dir", "OUT"},
         {},
         1,
         "",
         "nothing written: ",
         {{"cert.pem", "old", 0644}},
         [](const fs::path& out) {
             fs::create_directories(out / "chain.pem");
             qfix::write_text(out / "cert.pem", "old");
         }},
        {"pfx without a pass phrase",
         {L, K, I, R, "--layout", "pfx", "--out-dir", "OUT"},
         {},
         1,
         "",
         "the PKCS#12 bundle could not be made (no output pass phrase: give --passout)",
         {}},
        {"the folder's parent missing",
         {L, K, I, R, "--layout", "certbot", "--out-dir", "OUT/deeper"},
         {},
         1,
         "",
         "cannot make",
         {}},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        const fs::path out = s.dir.file("out" + std::to_string(i));
        if (row.before) row.before(out);
        CliRun run;
        for (const std::string& arg : row.args)
            run.args.push_back(arg.rfind("OUT", 0) == 0 ? out.string() + arg.substr(3) : arg);
        run.env = row.env;
        const CliResult r = RunCli(run);
        EXPECT_EQ(r.status, row.status) << r.err;
        EXPECT_NE(r.out.find(row.out), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(row.err), std::string::npos) << r.err;
        std::vector<fs::path> names;
        for (const File& file : row.files) {
            names.push_back(file.name);
            EXPECT_EQ(text(qfix::read_bytes(out / file.name)).rfind(file.begins, 0), 0u) << file.name;
            struct stat st {};
            EXPECT_EQ(::stat((out / file.name).c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1, file.mode)
                << file.name;
        }
        if (row.before) names.push_back("chain.pem");
        std::sort(names.begin(), names.end());
        EXPECT_EQ(fs::exists(out) ? Listing(out) : std::vector<fs::path>{}, names);
    }
    const std::string pfx = Pkcs12Contents(s.dir.file("out6/bundle.p12"), "pfx");
    const qfix::Bytes root = qfix::der_of(s.chain.certs[0].get());
    EXPECT_NE(pfx.find(text(root)), std::string::npos);  // key, leaf, intermediate and root
}
