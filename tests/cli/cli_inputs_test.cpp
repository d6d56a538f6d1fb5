// Inputs the command line cannot take are skipped with their reason; the sample set of examples/
// converts into a PKCS#12 that openssl reads, and the demo script runs.
#include "crypto/openssl_includes.h"
#include "tests/cli/cli_process.h"
#include "tests/support/sample_set.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(CliSkip, EachSkippedInputSaysWhy) {
    qfix::SampleSet s;
    struct Row {
        std::string path;
        std::string reason;
    };
    fs::path fifo = s.dir.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::path huge = s.dir.file("huge.pem");
    qfix::write_text(huge, "-----BEGIN CERTIFICATE-----\n");
    fs::resize_file(huge, KX_MAX_INPUT_BYTES + 1);  // sparse: costs no disk
    fs::path empty = s.dir.file("empty.cer");
    qfix::write_text(empty, "");
    // A traditional PEM key whose header names a cipher nobody has.
    fs::path oddCipher = s.dir.file("odd-cipher.key");
    qfix::write_traditional_key(oddCipher, s.chain.keys[2].get(), "DES-EDE3-CBC", "x");
    std::string text;
    for (unsigned char c : qfix::read_bytes(oddCipher)) text += static_cast<char>(c);
    text.replace(text.find("DES-EDE3-CBC"), 12, "NOPE-CBC");
    qfix::write_text(oddCipher, text);

    // Files of kinds that are not read here, and damaged ones: the reason says what they are.
    auto file = [&](const char* name, const std::string& bytes) {
        qfix::write_text(s.dir.file(name), bytes);
        return s.dir.file(name).string();
    };
    auto str = [](const qfix::Bytes& b) { return std::string(b.begin(), b.end()); };
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, s.chain.keys[2].get());
    char* pem = nullptr;
    const std::string publicPem(pem, static_cast<std::size_t>(BIO_get_mem_data(bio, &pem)));
    BIO_free(bio);
    unsigned char* der = nullptr;
    const int derLen = i2d_PUBKEY(s.chain.keys[2].get(), &der);
    const std::string publicDer(reinterpret_cast<char*>(der), static_cast<std::size_t>(derLen));
    OPENSSL_free(der);
    qfix::write_p7(s.dir.file("nothing.p7b"), {}, {}, qfix::Form::Der);
    const qfix::Bytes p12 = qfix::make_p12(s.chain.keys[2].get(), s.chain.certs[2].get(), {});
    std::string brokenPem = str(qfix::pem_of(s.chain.certs[2].get()));
    brokenPem.replace(brokenPem.size() / 2, 4, "!!!!");
    const std::vector<Row> recognised = {
        {file("keystore.jks", std::string("\xFE\xED\xFE\xED\0\0\0\2", 8)), "damaged Java key store"},
        {file("id_ed25519",
              "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjE=\n-----END OPENSSH PRIVATE KEY-----\n"),
         "an OpenSSH private key; convert"},
        {file("key.ppk", "PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\n"), "a PuTTY private key; export"},
        {file("public.pem", publicPem), "a public key only"},
        {file("public.der", publicDer), "a public key only"},
        {file("id_ed25519.pub", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5 user@host\n"), "a public key only"},
        {s.dir.file("nothing.p7b").string(), "a PKCS#7 file without certificates or CRLs"},
        {file("half.p12", str(p12).substr(0, p12.size() / 2)), "damaged PKCS#12 file, cut short"},
        {file("broken.pem", brokenPem), "damaged CERTIFICATE block"},
    };

    std::vector<Row> rows = {
        {s.junk.string(), "not a certificate, CRL, request, key, PKCS#7 or PKCS#12 file"},
        {empty.string(), "empty file"},
        {s.dir.path().string(), "not a regular file"},
        {fifo.string(), "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {huge.string(), "too large"},
        {oddCipher.string(), "unsupported algorithm NOPE-CBC)"},
        {s.dir.file("absent.pem").string(), "cannot read: "},
    };
    rows.insert(rows.end(), recognised.begin(), recognised.end());
    std::vector<std::string> args = {"-n"};
    for (const Row& row : rows) args.push_back(row.path);
    args.push_back(s.root.string());

    CliResult r = RunCli(args);
    EXPECT_EQ(r.status, 0) << r.err;  // the root was read
    for (const Row& row : rows) {
        EXPECT_NE(r.err.find("skipped: " + row.path + " (" + row.reason), std::string::npos) << row.path << "\n"
                                                                                             << r.err;
    }
    // Skipped inputs leave no trace in the log: only the root was checked.
    EXPECT_EQ(r.out.find("++Check One PKCS#12Bag, type=11003\n"), 0u);
    EXPECT_EQ(r.out.find("++Check", 1), std::string::npos) << r.out;
}

namespace {

const fs::path kExamples = fs::path(QUILLON_SOURCE_DIR) / "examples";

std::vector<std::string> SampleInputs() {
    std::vector<std::string> inputs;
    for (const char* name : {"root.pem", "intermediate.pem", "leaf.pem", "intermediate.crl", "leaf.key"}) {
        inputs.push_back((kExamples / name).string());
    }
    return inputs;
}

}  // namespace

TEST(CliExamples, SampleChainBecomesAPkcs12ThatOpensslReads) {
    qfix::TempDir dir;
    fs::path out = dir.file("sample.p12");
    std::vector<std::string> args = {"-f", "PKCS#12", "--passout", "pass:sample-pass", "-o", out.string()};
    for (const std::string& in : SampleInputs()) args.push_back(in);
    CliResult r = RunCli(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("TOP - "), std::string::npos);
    EXPECT_NE(r.out.find("CRL -- 2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Private Key -- 2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Output PKCS#12 file:\n"), std::string::npos) << r.out;

    const std::string in = "openssl pkcs12 -in '" + out.string() + "' -passin pass:sample-pass";
    qfix::CommandResult certs = qfix::run_command(in + " -nokeys 2>&1");
    ASSERT_EQ(certs.status, 0) << certs.out;
    std::vector<std::size_t> at;
    for (const char* cn : {"Quillon Sample Leaf", "Quillon Sample Intermediate CA", "Quillon Sample Root CA"}) {
        at.push_back(certs.out.find("subject=") == std::string::npos ? std::string::npos
                                                                     : certs.out.find(std::string("CN = ") + cn));
        EXPECT_NE(at.back(), std::string::npos) << cn << "\n" << certs.out;
    }
    EXPECT_TRUE(at[0] < at[1] && at[1] < at[2]) << "leaf first:\n" << certs.out;

    // The key inside is the leaf's own.
    qfix::CommandResult key = qfix::run_command(in + " -nocerts -nodes 2>/dev/null | openssl pkey -pubout");
    qfix::CommandResult leaf =
        qfix::run_command("openssl x509 -in '" + (kExamples / "leaf.pem").string() + "' -noout -pubkey");
    ASSERT_EQ(key.status, 0);
    EXPECT_EQ(key.out, leaf.out);
}

// A key store keytool made: the key's own password from --keypass, the secret-key entry named and
// skipped, --name on the key and its certificate; then a trust store: every certificate trusted, no key.
TEST(CliExamples, JavaKeyStoreConvertsAndTrustStoreMarksEveryCertificate) {
    qfix::TempDir dir;
    const std::string store = (fs::path(QUILLON_SOURCE_DIR) / "tests/data/keystores/store.jceks").string();
    const std::string out = dir.file("web.p12").string();
    CliResult r = RunCli({"-q", "-f", "p12", "--name", "web", "--passin", "pass:storepass1", "--keypass",
                          "pass:keypass22", "--passout", "pass:pw", "-o", out, store});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("skipped: " + store + " entry 'aes': secret-key entry skipped"), std::string::npos) << r.err;
    const auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    const std::string info =
        qfix::run_command("openssl pkcs12 -info -nodes -passin pass:pw -in '" + out + "' 2>&1").out;
    EXPECT_EQ(count(info, "friendlyName: web\n"), 2u) << info;  // the key and its certificate
    EXPECT_EQ(count(info, "localKeyID:"), 2u) << info;

    const std::string trust = dir.file("trust.p12").string();
    std::vector<std::string> args = {"-q",        "-f",      "p12", "--for", "java-truststore",
                                     "--passout", "pass:pw", "-o",  trust};
    for (const std::string& in : SampleInputs()) args.push_back(in);
    r = RunCli(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string listed =
        qfix::run_command("openssl pkcs12 -info -nodes -passin pass:pw -in '" + trust + "' 2>&1").out;
    EXPECT_EQ(count(listed, "2.16.840.1.113894.746875.1.1"), 3u) << listed;
    EXPECT_EQ(count(listed, "PRIVATE KEY"), 0u) << listed;
}

TEST(CliExamples, DemoScriptWritesItsPkcs12UnderOut) {
    qfix::TempDir dir;
    fs::copy(kExamples, dir.file("examples"));
    qfix::CommandResult r =
        qfix::run_command("'" + dir.file("examples/run-demo.sh").string() + "' '" QUILLON_CLI_PATH "' 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::exists(dir.file("out/sample-chain.p12")));
    EXPECT_NE(r.out.find("openssl pkcs12 -in out/sample-chain.p12"), std::string::npos) << r.out;
}

// --check over files that openssl and other tools made: the facts each states in the clear, without a
// pass phrase, and the verdicts; with one, the MAC verified and each key's certificate found. Rows whose
// tool is not installed are passed over.
TEST(CliCheck, ReportsHowFilesOtherToolsMadeAreProtected) {
    qfix::SampleSet s;
    const std::string dir = s.dir.path().string() + "/";
    const std::string in = " -inkey '" + s.key.string() + "' -in '" + s.leaf.string() + "'";
    const std::string p12 = "openssl pkcs12 -export -name leaf -passout pass:pw" + in;
    const std::string nss = "certutil -N -d sql:" + dir + " --empty-password && pk12util -d sql:" + dir + " -i " + dir +
                            "openssl.p12 -W pw && pk12util -d sql:" + dir + " -n leaf -W pw -o ";
    struct Row {
        std::string file, tool, make;
        std::vector<std::string> facts;
    };
    const std::vector<Row> rows = {
        {"openssl.p12",
         "openssl",
         p12 + " -out ",
         {": pkcs12\n  MAC: SHA-256, 2048 iterations\n  safe 1: encrypted, PBES2 AES-256-CBC, PBKDF2-HMAC-SHA256, "
          "2048 iterations (not opened: no pass phrase given)\n  safe 2: not encrypted\n    bag 1: key, PBES2 "
          "AES-256-CBC, PBKDF2-HMAC-SHA256, 2048 iterations, friendly name \"leaf\", local key id ",
          "refused by windows-legacy: ", "taken by modern, windows"}},
        {"legacy.p12",
         "openssl",
         p12 + " -legacy -out ",
         {"MAC: SHA-1, 2048 iterations\n  safe 1: encrypted, pbeWithSHA1And40BitRC2-CBC, 2048 iterations",
          "key, pbeWithSHA1And3-KeyTripleDES-CBC, 2048 iterations",
          "refused by modern: OpenSSL 3 default: RC2 needs the legacy provider"}},
        {"key.p8",
         "openssl",
         "openssl pkcs8 -topk8 -v2 aes-128-cbc -iter 1000 -passout pass:pw -in '" + s.key.string() + "' -out ",
         {"key.p8: pkcs8\n  key: encrypted, PBES2 AES-128-CBC, PBKDF2-HMAC-SHA256, 1000 iterations\n"}},
        {"des3.key",
         "openssl",
         "openssl rsa -des3 -traditional -passout pass:pw -in '" + s.key.string() + "' -out ",
         {"des3.key: pem-key\n  key: encrypted, PEM encryption DES-EDE3-CBC (one MD5 round)\n",
          "refused by java: Java 11.0.12+: 3DES\n  taken by modern, windows, windows-legacy, macos"}},
        {"nss.p12",
         "pk12util",
         nss,
         {": pkcs12\n  MAC: SHA-256, 600000 iterations\n  safe 1: not encrypted\n    bag 1: key, PBES2 AES-256-CBC, "
          "PBKDF2-HMAC-SHA256, 600000 iterations, friendly name \"leaf\"",
          "safe 2: encrypted, PBES2 AES-128-CBC, PBKDF2-HMAC-SHA256, 600000 iterations"}},
        {"keytool.p12",
         "keytool",
         "keytool -genkeypair -alias me -keyalg EC -dname CN=me -storetype pkcs12 -storepass pwpwpw -keystore ",
         {": pkcs12\n  MAC: SHA-256, 10000 iterations\n  safe 1: not encrypted\n    bag 1: key, PBES2 AES-256-CBC, "
          "PBKDF2-HMAC-SHA256, 10000 iterations, friendly name \"me\"",
          "safe 2: encrypted, PBES2 AES-256-CBC"}},
        {"certtool.p12",
         "certtool",
         "certtool --to-p12 --p12-name leaf --password pw --outder --load-privkey '" + s.key.string() +
             "' --load-certificate '" + s.leaf.string() + "' --outfile ",
         {": pkcs12\n  MAC: SHA-256, 600000 iterations\n  safe 1: encrypted, PBES2 AES-128-CBC, PBKDF2-HMAC-SHA256",
          "bag 1: key, PBES2 AES-128-CBC, PBKDF2-HMAC-SHA256, 600000 iterations, friendly name \"leaf\""}},
    };
    std::vector<std::string> args = {"--check"};
    for (const Row& row : rows) {
        if (qfix::run_command("command -v " + row.tool + " >/dev/null").status != 0) continue;
        ASSERT_EQ(qfix::run_command(row.make + dir + row.file + " >/dev/null 2>&1").status, 0) << row.make;
        args.push_back(dir + row.file);
    }
    args.push_back(s.p(s.leaf));
    CliResult r = RunCli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(s.p(s.leaf) + ": certificate\n  taken by modern, "), std::string::npos) << r.out;
    for (const Row& row : rows)
        for (const std::string& fact : row.facts)
            if (std::find(args.begin(), args.end(), dir + row.file) != args.end())
                EXPECT_NE(r.out.find(fact), std::string::npos) << row.file << ": " << fact << "\n" << r.out;

    // Given the pass phrase, the MAC is verified and the key finds its certificate; a wrong one fails.
    r = RunCli({"--check", "--passin", "pass:pw", dir + "openssl.p12", dir + "legacy.p12"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("MAC: SHA-256, 2048 iterations (verified)\n  safe 1: encrypted, PBES2 AES-256-CBC, "
                         "PBKDF2-HMAC-SHA256, 2048 iterations\n    bag 1: cert, " +
                         qfix::kLeafDn),
              std::string::npos)
        << r.out;
    const std::string owner = "; belongs to the certificate in safe 1 bag 1 (by public key)\n";
    EXPECT_NE(r.out.find(owner, r.out.find(owner) + 1), std::string::npos) << "both keys:\n" << r.out;
    r = RunCli({"--check", "--passin", "pass:wrong", dir + "openssl.p12", s.p(s.junk)});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("(does not verify with this pass phrase)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  not opened: wrong pass phrase\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(s.p(s.junk) + ": not read (not a certificate"), std::string::npos) << r.out;

    // Two billion iterations: told at once without a pass phrase, refused before any derivation with
    // one. A MAC made with another pass phrase than the safes': said so.
    const qfix::Bytes huge = qfix::p12_with_huge_iterations(qfix::HugeP12Part::Mac, 2'000'000'000);
    qfix::write_text(s.dir.file("huge.p12"), std::string(huge.begin(), huge.end()));
    qfix::P12Options options;
    options.pass = "pw";
    const qfix::Bytes made = qfix::make_p12(s.chain.keys[2].get(), s.chain.certs[2].get(), {}, options);
    const unsigned char* at = made.data();
    PKCS12* twoPass = d2i_PKCS12(nullptr, &at, static_cast<long>(made.size()));
    ASSERT_EQ(PKCS12_set_mac(twoPass, "mac", -1, nullptr, 0, 2048, nullptr), 1);
    unsigned char* der = nullptr;
    const int derLen = i2d_PKCS12(twoPass, &der);
    qfix::write_text(s.dir.file("two.p12"),
                     std::string(reinterpret_cast<char*>(der), static_cast<std::size_t>(derLen)));
    OPENSSL_free(der);
    PKCS12_free(twoPass);
    // Made with the absent pass phrase (not the empty one): opened when an empty one is given.
    const int nid = NID_pbe_WithSHA1And3_Key_TripleDES_CBC;
    PKCS12* absent =
        PKCS12_create(nullptr, "x", s.chain.keys[2].get(), s.chain.certs[2].get(), nullptr, nid, nid, 1, 1, 0);
    BIO* out = BIO_new_file(s.dir.file("absent.p12").c_str(), "wb");
    ASSERT_EQ(i2d_PKCS12_bio(out, absent), 1);
    BIO_free(out);
    PKCS12_free(absent);
    r = RunCli({"--check", "--passin", "pass:", dir + "absent.p12"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("belongs to the certificate in safe 1 bag 1 (by public key)"), std::string::npos) << r.out;
    EXPECT_NE(RunCli({"--check", dir + "huge.p12"}).out.find("MAC: SHA-1, 2000000000 iterations\n"), std::string::npos);
    r = RunCli({"--check", "--passin", "pass:mac", dir + "huge.p12", dir + "two.p12"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("  not opened: too costly to open"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(verified)\n  safe 1: encrypted, pbeWithSHA1And3-KeyTripleDES-CBC, 2048 iterations (not "
                         "opened)\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(
        r.out.find("  not opened: the MAC verifies with this pass phrase, but safe 1 needs another pass phrase\n"),
        std::string::npos)
        << r.out;

    // The JSON holds the documented keys.
    const fs::path json = s.dir.file("check.json");
    qfix::write_text(json, RunCli({"--check=json", dir + "openssl.p12", s.p(s.leaf)}).out);
    const std::string py =
        "import json,sys\nd=json.load(open(sys.argv[1]))['files']\n"
        "assert set(d[0]) >= {'path','kind','mac','safes','encryption','verdicts'}\n"
        "assert d[0]['mac'] == {'digest':'sha256','iterations':2048,'verified':None}\n"
        "assert d[0]['safes'][0]['bags'] is None and d[0]['safes'][1]['bags'][0]['type'] == 'key'\n"
        "assert d[0]['verdicts']['modern'] == {'takes':True,'reason':None}\n"
        "assert d[1]['kind'] == 'certificate' and d[1]['mac'] is None\n";
    qfix::write_text(s.dir.file("check.py"), py);
    EXPECT_EQ(qfix::run_command("python3 " + s.dir.file("check.py").string() + " " + json.string() + " 2>&1").status, 0)
        << qfix::read_bytes(json).size();
}
