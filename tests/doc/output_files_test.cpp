// Every output form written from the example chain and read back with OpenSSL itself.
#include "example_chain.h"

#include "crypto/openssl_ptr.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

using namespace doc_test;
namespace fs = std::filesystem;

namespace {

using Bio = kx::BioPtr;

Bio OpenFile(const fs::path& path) { return Bio(BIO_new_file(path.c_str(), "rb")); }

std::string Text(const fs::path& path) {
    const qfix::Bytes bytes = qfix::read_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

int PassCallback(char* buf, int size, int, void* pass) {
    const std::string& p = *static_cast<const std::string*>(pass);
    const int n = std::min<int>(size, static_cast<int>(p.size()));
    std::copy_n(p.data(), n, buf);
    return n;
}

class OutputFiles : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& path :
             {files_.leaf, files_.intermediate, files_.root, files_.crl, files_.key, files_.unrelated})
            ASSERT_TRUE(Arrive(doc_, path, &log_));
        ASSERT_EQ(doc_.m_nDepth, 2);
    }

    // Writes the form; expects success and exactly `line` appended.
    fs::path Write(int form, int der, int depth, const std::string& line, const std::string& name = "out") {
        const fs::path out = dir_.file(name + std::to_string(form) + (der ? ".der" : ".pem"));
        doc_.m_nOutputForm = form;
        doc_.m_bDerOutput = der;
        CString log = "kept\r\n";
        EXPECT_NE(doc_.WriteOutput(out.string(), depth, &log), 0) << log;
        EXPECT_EQ(log, "kept\r\n" + line);
        EXPECT_TRUE(fs::exists(out));
        return out;
    }

    qfix::TempDir dir_;
    qfix::SampleFiles files_{dir_};
    CVortlaneDoc doc_;
    CString log_;
};

TEST_F(OutputFiles, CertificateAtEachDepth) {
    const std::string subjects[3] = {kRootDn, kInterDn, kLeafDn};
    for (int depth = 0; depth < 3; ++depth) {
        const std::string line =
            "Output Certificate file: " + std::to_string(depth) + "\r\n " + subjects[depth] + "\r\n";
        const fs::path der = Write(FORM_CERTIFICATE, 1, depth, line);
        EXPECT_EQ(qfix::read_bytes(der), qfix::der_of(files_.chain.certs[depth].get()));
        const fs::path pem = Write(FORM_CERTIFICATE, 0, depth, line);
        X509* read = PEM_read_bio_X509(OpenFile(pem).get(), nullptr, nullptr, nullptr);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(qfix::der_of(read), qfix::der_of(files_.chain.certs[depth].get()));
        X509_free(read);
    }
}

TEST_F(OutputFiles, CrlOfTheIntermediateAtDepthTwo) {
    const std::string line = "Output CRL file:\r\n " + kInterDn + "\r\n";
    EXPECT_EQ(qfix::read_bytes(Write(FORM_CRL, 1, 2, line)), qfix::der_of(files_.crlList.get()));
    X509_CRL* read = PEM_read_bio_X509_CRL(OpenFile(Write(FORM_CRL, 0, 2, line)).get(), nullptr, nullptr, nullptr);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(qfix::der_of(read), qfix::der_of(files_.crlList.get()));
    X509_CRL_free(read);
}

TEST_F(OutputFiles, PrivateKeyIsPemWhateverTheEncodingAndIgnoresTheTypedDepth) {
    doc_.m_nPemCipher = KX_CIPHER_NONE;
    for (int der : {1, 0}) {
        const fs::path out = Write(FORM_PRIVATE_KEY, der, 0, "Output Private Key file:\r\n");
        EXPECT_NE(Text(out).find("-----BEGIN RSA PRIVATE KEY-----"), std::string::npos);
        EVP_PKEY* key = PEM_read_bio_PrivateKey(OpenFile(out).get(), nullptr, nullptr, nullptr);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(EVP_PKEY_eq(key, files_.chain.keys[2].get()), 1);
        EVP_PKEY_free(key);
        struct stat st {};
        ASSERT_EQ(stat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST_F(OutputFiles, PrivateKeyEncryptedWithTheChosenCipher) {
    const std::pair<int, const char*> ciphers[] = {{KX_PEM_3DES, "DES-EDE3-CBC"}, {KX_PEM_DES, "DES-CBC"}};
    for (const auto& [id, name] : ciphers) {
        qfix::ScriptedPassProvider pass({"out-pass"});
        doc_.m_passSource = pass.source();
        doc_.m_nPemCipher = id;
        const fs::path out = Write(FORM_PRIVATE_KEY, 1, 2, "Output Private Key file:\r\n", name);
        EXPECT_NE(Text(out).find(std::string("DEK-Info: ") + name), std::string::npos) << name;
        std::string p = "out-pass";
        EVP_PKEY* key = PEM_read_bio_PrivateKey(OpenFile(out).get(), nullptr, PassCallback, &p);
        ASSERT_NE(key, nullptr) << name;
        EXPECT_EQ(EVP_PKEY_eq(key, files_.chain.keys[2].get()), 1);
        EVP_PKEY_free(key);
    }
}

TEST_F(OutputFiles, EncryptedOutputWithoutPassPhraseWritesNothing) {
    qfix::ScriptedPassProvider cancel({std::nullopt, std::nullopt});
    doc_.m_passSource = cancel.source();
    const std::pair<int, int> cases[] = {{FORM_PRIVATE_KEY, 1}, {FORM_PKCS8, 1}, {FORM_PKCS8, 0}, {FORM_PKCS12, 1}};
    for (const auto& [form, der] : cases) {
        const fs::path out = dir_.file("cancelled" + std::to_string(form));
        doc_.m_nOutputForm = form;
        doc_.m_bDerOutput = der;
        CString log;
        EXPECT_EQ(doc_.WriteOutput(out.string(), 0, &log), 0);
        EXPECT_EQ(log, "Output Failed ... no pass phrase\r\n") << form;
        EXPECT_FALSE(fs::exists(out)) << form;
    }
}

TEST_F(OutputFiles, Pkcs12HoldsTheChainAndTheKeyUnderTheCertificatesName) {
    qfix::ScriptedPassProvider pass({"p12-pass"});
    doc_.m_passSource = pass.source();
    const fs::path out = Write(FORM_PKCS12, 0, 0, "Output PKCS#12 file:\r\n");
    const P12Bag* keyBag = P12_find_bag(doc_.m_pBags.get(), BAG_KEY, 2);
    const P12Bag* certBag = P12_find_bag(doc_.m_pBags.get(), BAG_CERT, 2);
    ASSERT_TRUE(keyBag && certBag && certBag->friendly_name);
    EXPECT_EQ(keyBag->friendly_name, certBag->friendly_name);

    PKCS12* p12 = d2i_PKCS12_bio(OpenFile(out).get(), nullptr);
    ASSERT_NE(p12, nullptr);
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* ca = nullptr;
    ASSERT_EQ(PKCS12_parse(p12, "p12-pass", &key, &cert, &ca), 1);
    EXPECT_EQ(EVP_PKEY_eq(key, files_.chain.keys[2].get()), 1);
    ASSERT_NE(cert, nullptr);
    EXPECT_EQ(qfix::der_of(cert), qfix::der_of(files_.chain.certs[2].get()));
    EXPECT_EQ(sk_X509_num(ca), 2);
    EVP_PKEY_free(key);
    X509_free(cert);
    sk_X509_pop_free(ca, X509_free);
    PKCS12_free(p12);
}

// Bundles list the chain leaf first, whatever order the files arrived in (here root first).
TEST_F(OutputFiles, Pkcs7ListsTheChainLeafFirst) {
    CVortlaneDoc doc;
    CString log;
    for (const auto& path : {files_.root, files_.intermediate, files_.leaf, files_.crl})
        ASSERT_TRUE(Arrive(doc, path, &log));
    for (int der : {1, 0}) {
        const fs::path out = dir_.file(der ? "bundle.p7b" : "bundle.p7.pem");
        doc.m_nOutputForm = FORM_PKCS7;
        doc.m_bDerOutput = der;
        CString written;
        ASSERT_NE(doc.WriteOutput(out.string(), 0, &written), 0);
        EXPECT_EQ(written, "Output PKCS#7 file:\r\n");
        Bio bio = OpenFile(out);
        PKCS7* p7 = der ? d2i_PKCS7_bio(bio.get(), nullptr) : PEM_read_bio_PKCS7(bio.get(), nullptr, nullptr, nullptr);
        ASSERT_NE(p7, nullptr);
        STACK_OF(X509)* certs = p7->d.sign->cert;
        ASSERT_EQ(sk_X509_num(certs), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(qfix::der_of(sk_X509_value(certs, i)), qfix::der_of(files_.chain.certs[2 - i].get())) << i;
        EXPECT_EQ(sk_X509_CRL_num(p7->d.sign->crl), 1);
        PKCS7_free(p7);
    }
}

// The certificates of a PKCS#12 file in the order they are stored.
std::vector<qfix::Bytes> Pkcs12Certificates(const fs::path& path, const char* pass) {
    std::vector<qfix::Bytes> certs;
    PKCS12* p12 = d2i_PKCS12_bio(OpenFile(path).get(), nullptr);
    if (!p12) return certs;
    STACK_OF(PKCS7)* safes = PKCS12_unpack_authsafes(p12);
    for (int i = 0; safes && i < sk_PKCS7_num(safes); ++i) {
        PKCS7* safe = sk_PKCS7_value(safes, i);
        STACK_OF(PKCS12_SAFEBAG)* bags = OBJ_obj2nid(safe->type) == NID_pkcs7_encrypted
                                             ? PKCS12_unpack_p7encdata(safe, pass, -1)
                                             : PKCS12_unpack_p7data(safe);
        for (int j = 0; bags && j < sk_PKCS12_SAFEBAG_num(bags); ++j) {
            const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, j);
            if (PKCS12_SAFEBAG_get_nid(bag) != NID_certBag) continue;
            X509* cert = PKCS12_SAFEBAG_get1_cert(bag);
            certs.push_back(qfix::der_of(cert));
            X509_free(cert);
        }
        sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
    }
    sk_PKCS7_pop_free(safes, PKCS7_free);
    PKCS12_free(p12);
    return certs;
}

TEST_F(OutputFiles, Pkcs12ListsTheChainLeafFirst) {
    CVortlaneDoc doc;
    CString log;
    for (const auto& path : {files_.root, files_.intermediate, files_.leaf, files_.key})
        ASSERT_TRUE(Arrive(doc, path, &log));
    qfix::ScriptedPassProvider pass({"p12-pass"});
    doc.m_passSource = pass.source();
    doc.m_nOutputForm = FORM_PKCS12;
    const fs::path out = dir_.file("root-first.p12");
    ASSERT_NE(doc.WriteOutput(out.string(), 0, &log), 0) << log;
    const std::vector<qfix::Bytes> certs = Pkcs12Certificates(out, "p12-pass");
    ASSERT_EQ(certs.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(certs[i], qfix::der_of(files_.chain.certs[2 - i].get())) << i;
}

TEST_F(OutputFiles, Pkcs7OfAnEmptyContainerIsStillWritten) {
    doc_.OnNewDocument();
    Write(FORM_PKCS7, 1, 0, "Output PKCS#7 file:\r\n");
}

TEST_F(OutputFiles, Pkcs8PlainAndEncrypted) {
    for (int der : {1, 0}) {
        doc_.m_nP8Cipher = KX_CIPHER_NONE;
        const fs::path plain = Write(FORM_PKCS8, der, 0, "Output PKCS#8 file:\r\n", "plain");
        Bio bio = OpenFile(plain);
        EVP_PKEY* key = der ? d2i_PrivateKey_bio(bio.get(), nullptr)
                            : PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(EVP_PKEY_eq(key, files_.chain.keys[2].get()), 1);
        EVP_PKEY_free(key);

        for (int scheme : {KX_P5_MD5_DES, KX_P5_SHA1_RC2_40}) {
            qfix::ScriptedPassProvider pass({"p8-pass"});
            doc_.m_passSource = pass.source();
            doc_.m_nP8Cipher = scheme;
            const fs::path out =
                Write(FORM_PKCS8, der, 0, "Output encrypted PKCS#8 file:\r\n", "enc" + std::to_string(scheme));
            Bio in = OpenFile(out);
            X509_SIG* sig =
                der ? d2i_PKCS8_bio(in.get(), nullptr) : PEM_read_bio_PKCS8(in.get(), nullptr, nullptr, nullptr);
            ASSERT_NE(sig, nullptr);
            const X509_ALGOR* alg = nullptr;
            X509_SIG_get0(sig, &alg, nullptr);
            EXPECT_EQ(OBJ_obj2nid(alg->algorithm),
                      scheme == KX_P5_MD5_DES ? NID_pbeWithMD5AndDES_CBC : NID_pbe_WithSHA1And40BitRC2_CBC);
            PKCS8_PRIV_KEY_INFO* info = PKCS8_decrypt(sig, "p8-pass", 7);
            ASSERT_NE(info, nullptr);
            EVP_PKEY* decrypted = EVP_PKCS82PKEY(info);
            EXPECT_EQ(EVP_PKEY_eq(decrypted, files_.chain.keys[2].get()), 1);
            EVP_PKEY_free(decrypted);
            PKCS8_PRIV_KEY_INFO_free(info);
            X509_SIG_free(sig);
        }
    }
}

TEST_F(OutputFiles, CertReqFromALoneRequest) {
    qfix::ReqPtr req = qfix::make_req(qfix::cn("Request"), files_.chain.keys[2]);
    qfix::write_req(dir_.file("req.der"), req.get(), qfix::Form::Der);
    CVortlaneDoc doc;
    CString log;
    ASSERT_TRUE(Arrive(doc, dir_.file("req.der"), &log));
    ASSERT_EQ(doc.HasRequest(), 1);
    doc.m_nOutputForm = FORM_CERTREQ;
    const std::string line = "Output Certificate Request file: 0\r\n CN=Request\r\n";
    for (int der : {1, 0}) {
        const fs::path out = dir_.file(der ? "out.req" : "out.req.pem");
        doc.m_bDerOutput = der;
        CString written;
        ASSERT_NE(doc.WriteOutput(out.string(), 0, &written), 0);
        EXPECT_EQ(written, line);
        Bio bio = OpenFile(out);
        X509_REQ* read =
            der ? d2i_X509_REQ_bio(bio.get(), nullptr) : PEM_read_bio_X509_REQ(bio.get(), nullptr, nullptr, nullptr);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(qfix::der_of(read), qfix::der_of(req.get()));
        X509_REQ_free(read);
    }
}

TEST_F(OutputFiles, TargetThatIsAFolderIsReportedAndLeftAlone) {
    const fs::path out = dir_.file("folder.cer");
    fs::create_directory(out);
    qfix::write_text(out / "inside", "kept");
    doc_.m_nOutputForm = FORM_CERTIFICATE;
    CString log;
    EXPECT_EQ(doc_.WriteOutput(out.string(), 0, &log), 0);
    EXPECT_EQ(log, "Output Failed ... cannot write " + out.string() + " (not a regular file)\r\n");
    EXPECT_TRUE(fs::is_directory(out));
    EXPECT_EQ(Text(out / "inside"), "kept");
}

TEST_F(OutputFiles, TenDeepChainWritesTheTopAtDepthZero) {
    qfix::Chain deep = qfix::make_chain(10, "Deep");
    qfix::write_p7(dir_.file("deep.p7b"), {deep.certs.rbegin(), deep.certs.rend()}, {}, qfix::Form::Der);
    CVortlaneDoc doc;
    CString log;
    ASSERT_TRUE(Arrive(doc, dir_.file("deep.p7b"), &log));
    EXPECT_EQ(doc.m_nDepth, 7);
    doc.m_nOutputForm = FORM_CERTIFICATE;
    const fs::path out = dir_.file("top.cer");
    ASSERT_NE(doc.WriteOutput(out.string(), 0, &log), 0);
    EXPECT_EQ(qfix::read_bytes(out), qfix::der_of(deep.certs[0].get()));
    for (int depth : {8, 9, 256}) EXPECT_EQ(doc.WriteOutput(out.string(), depth, &log), 0);
}

}  // namespace
