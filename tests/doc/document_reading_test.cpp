// Which files the document takes and what each adds to the container.
#include "crypto/openssl_includes.h"
#include "example_chain.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<int> BagTypes(const CVortlaneDoc& doc) {
    std::vector<int> types;
    for (const P12Bag* bag = doc.m_pBags->first.get(); bag; bag = bag->next.get()) types.push_back(bag->type);
    return types;
}

struct InputCase {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::vector<int> bags;  // empty: refused
    int keyType = 0;        // for a single key bag
};

class DocumentReading : public ::testing::TestWithParam<InputCase> {};

TEST_P(DocumentReading, AddsWhatTheFileHolds) {
    const InputCase& c = GetParam();
    qfix::TempDir dir;
    const fs::path path = dir.file("input");
    c.make(path);
    qfix::ScriptedPassProvider pass({"secret", "secret"});
    CVortlaneDoc doc;
    doc.m_passSource = pass.source();
    EXPECT_EQ(doc.OnOpenDocument(path.c_str()), c.bags.empty() ? FALSE : TRUE) << c.what;
    EXPECT_EQ(BagTypes(doc), c.bags) << c.what;
    for (const P12Bag* bag = doc.m_pBags->first.get(); bag; bag = bag->next.get())
        EXPECT_EQ(bag->mark, MARK_NONE) << c.what;
    if (c.keyType) {
        ASSERT_NE(doc.m_pBags->first, nullptr);
        EXPECT_EQ(doc.m_pBags->first->key()->type, c.keyType) << c.what;
    }
    for (const P12Bag* bag = doc.m_pBags->first.get(); bag; bag = bag->next.get()) {
        ASSERT_NE(bag->origin.file, nullptr);
        EXPECT_EQ(*bag->origin.file, path.string());
    }
}

qfix::Chain& Example() {
    static qfix::Chain chain = qfix::make_chain(2, "Read", /*rsa_leaf=*/true);
    return chain;
}
X509* Leaf() { return Example().certs[1].get(); }
EVP_PKEY* LeafKey() { return Example().keys[1].get(); }
qfix::CrlPtr Crl() { return qfix::make_crl(Example().names[0], Example().keys[0]); }
qfix::ReqPtr Req() { return qfix::make_req(qfix::cn("Request"), Example().keys[1]); }

const std::vector<int> kCert{BAG_CERT}, kCrl{BAG_CRL}, kKey{BAG_KEY};

std::string Text(const qfix::Bytes& b) { return std::string(b.begin(), b.end()); }

std::string KeyPem(EVP_PKEY* key, bool pkcs8 = false, const char* cipher = nullptr) {
    BIO* bio = BIO_new(BIO_s_mem());
    const EVP_CIPHER* c = cipher ? EVP_CIPHER_fetch(nullptr, cipher, nullptr) : nullptr;
    char pass[] = "secret";
    if (pkcs8)
        PEM_write_bio_PKCS8PrivateKey(bio, key, c, pass, 6, nullptr, nullptr);
    else
        PEM_write_bio_PrivateKey_traditional(bio, key, c, reinterpret_cast<unsigned char*>(pass), 6, nullptr, nullptr);
    EVP_CIPHER_free(const_cast<EVP_CIPHER*>(c));
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<size_t>(n));
    BIO_free(bio);
    return text;
}

std::string Relabel(std::string pem, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = pem.find(from, at)) != std::string::npos; at += to.size())
        pem.replace(at, from.size(), to);
    return pem;
}

std::string Der(EVP_PKEY* key) {
    unsigned char* der = nullptr;
    const int n = i2d_PrivateKey(key, &der);
    std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(n));
    OPENSSL_free(der);
    return out;
}

std::function<void(const fs::path&)> Pieces(std::function<std::string()> text) {
    return [text](const fs::path& p) { qfix::write_text(p, text()); };
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, DocumentReading,
    ::testing::Values(
        InputCase{"PEM certificate", [](const fs::path& p) { qfix::write_cert(p, Leaf(), qfix::Form::Pem); }, kCert},
        InputCase{"DER certificate", [](const fs::path& p) { qfix::write_cert(p, Leaf(), qfix::Form::Der); }, kCert},
        InputCase{"PEM CRL", [](const fs::path& p) { qfix::write_crl(p, Crl().get(), qfix::Form::Pem); }, kCrl},
        InputCase{"DER CRL", [](const fs::path& p) { qfix::write_crl(p, Crl().get(), qfix::Form::Der); }, kCrl},
        InputCase{"PEM request", [](const fs::path& p) { qfix::write_req(p, Req().get(), qfix::Form::Pem); }, kCert},
        InputCase{"DER request", [](const fs::path& p) { qfix::write_req(p, Req().get(), qfix::Form::Der); }, kCert},
        InputCase{"PEM RSA key", [](const fs::path& p) { qfix::write_traditional_key(p, LeafKey()); }, kKey,
                  KEY_RSA_PRV},
        InputCase{"encrypted PEM RSA key",
                  [](const fs::path& p) { qfix::write_traditional_key(p, LeafKey(), "DES-EDE3-CBC", "secret"); }, kKey,
                  KEY_RSA_PRV},
        InputCase{"PEM DSA key", [](const fs::path& p) { qfix::write_traditional_key(p, qfix::dsa_key().get()); }, kKey,
                  KEY_DSA_PRV},
        InputCase{"DER DSA key", [](const fs::path& p) { qfix::write_dsa_der(p, qfix::dsa_key().get()); }, kKey,
                  KEY_DSA_PRV},
        InputCase{"PEM EC key", [](const fs::path& p) { qfix::write_traditional_key(p, qfix::ec_key().get()); }, kKey,
                  KEY_EC_PRV},
        InputCase{"PEM PKCS#8", [](const fs::path& p) { qfix::write_p8(p, LeafKey(), qfix::Form::Pem); }, kKey,
                  KEY_RSA_PRV},
        InputCase{"DER PKCS#8", [](const fs::path& p) { qfix::write_p8(p, qfix::ec_key().get(), qfix::Form::Der); },
                  kKey, KEY_EC_PRV},
        InputCase{"encrypted PEM PKCS#8",
                  [](const fs::path& p) {
                      qfix::write_p8_encrypted(p, LeafKey(), "secret", qfix::Form::Pem, NID_pbeWithMD5AndDES_CBC);
                  },
                  kKey, KEY_RSA_PRV},
        InputCase{"encrypted DER PKCS#8",
                  [](const fs::path& p) {
                      qfix::write_p8_encrypted(p, LeafKey(), "secret", qfix::Form::Der, -1, "AES-256-CBC");
                  },
                  kKey, KEY_RSA_PRV},
        InputCase{"PEM PKCS#7",
                  [](const fs::path& p) { qfix::write_p7(p, Example().certs, {Crl()}, qfix::Form::Pem); },
                  {BAG_CERT, BAG_CERT, BAG_CRL}},
        InputCase{"DER PKCS#7",
                  [](const fs::path& p) { qfix::write_p7(p, Example().certs, {}, qfix::Form::Der); },
                  {BAG_CERT, BAG_CERT}},
        InputCase{"PKCS#12",
                  [](const fs::path& p) { qfix::write_p12(p, LeafKey(), Leaf(), {Example().certs[0]}); },
                  {BAG_CERT, BAG_CERT, BAG_KEY}},
        // A PEM file of several blocks gives every block it can read, in file order.
        InputCase{"PEM certificate and key",
                  Pieces([] { return Text(qfix::pem_of(Leaf())) + KeyPem(LeafKey()); }),
                  {BAG_CERT, BAG_KEY}},
        InputCase{"full chain",
                  Pieces(
                      [] {
                          return Text(qfix::pem_of(Leaf())) + Text(qfix::pem_of(Example().certs[0].get())) +
                                 Text(qfix::pem_of(Leaf()));
                      }),
                  {BAG_CERT, BAG_CERT, BAG_CERT}},
        InputCase{"bundle with text",
                  Pieces(
                      [] {
                          return "# Root\nsubject=CN=Read 0\n" + Text(qfix::pem_of(Example().certs[0].get())) +
                                 "\n# Leaf\n" + Text(qfix::pem_of(Leaf())) + "trailing words\n";
                      }),
                  {BAG_CERT, BAG_CERT}},
        InputCase{"mixed kinds",
                  Pieces(
                      [] {
                          qfix::TempDir dir;
                          qfix::write_p7(dir.file("p7"), {Example().certs[0]}, {}, qfix::Form::Pem);
                          return Text(qfix::pem_of(Crl().get())) + Text(qfix::pem_of(Req().get())) +
                                 KeyPem(qfix::ec_key().get(), true) + Text(qfix::read_bytes(dir.file("p7"))) +
                                 KeyPem(LeafKey(), true, "AES-128-CBC");
                      }),
                  {BAG_CRL, BAG_CERT, BAG_KEY, BAG_CERT, BAG_KEY}},
        InputCase{"a damaged block among good ones",
                  Pieces(
                      [] {
                          std::string broken = Text(qfix::pem_of(Leaf()));
                          broken.replace(broken.size() / 2, 4, "!!!!");
                          return Text(qfix::pem_of(Leaf())) + broken + KeyPem(LeafKey());
                      }),
                  {BAG_CERT, BAG_KEY}},
        InputCase{"trusted certificate",
                  Pieces([] { return Relabel(Text(qfix::pem_of(Leaf())), "CERTIFICATE", "TRUSTED CERTIFICATE"); }),
                  kCert},
        // NSS's pk12util derives the keys of its PKCS#5 v1 schemes from the pass phrase as a BMPString.
        InputCase{
            "NSS PKCS#12 with pbeWithMD5AndDES-CBC",
            [](const fs::path& p) { fs::copy_file(fs::path(QUILLON_SOURCE_DIR) / "tests/data/nss/md5des.p12", p); },
            {BAG_KEY, BAG_CERT},
            KEY_EC_PRV},
        InputCase{"PKCS#12 in PEM armour",
                  Pieces(
                      [] {
                          const qfix::Bytes p12 = qfix::make_p12(LeafKey(), Leaf(), {});
                          BIO* bio = BIO_new(BIO_s_mem());
                          PEM_write_bio(bio, "PKCS12", "", p12.data(), static_cast<long>(p12.size()));
                          char* data = nullptr;
                          const long n = BIO_get_mem_data(bio, &data);
                          std::string text(data, static_cast<size_t>(n));
                          BIO_free(bio);
                          return text;
                      }),
                  {BAG_CERT, BAG_KEY}},
        // Traditional RSA and EC keys in DER.
        InputCase{"DER RSA key", Pieces([] { return Der(LeafKey()); }), kKey, KEY_RSA_PRV},
        InputCase{"DER EC key", Pieces([] { return Der(qfix::ec_key().get()); }), kKey, KEY_EC_PRV},
        InputCase{"text", [](const fs::path& p) { qfix::write_text(p, "not a key file\n"); }, {}},
        InputCase{"empty file", [](const fs::path& p) { qfix::write_text(p, ""); }, {}}));

TEST(DocumentReadingTwice, SameFileTwiceAddsTwoBags) {
    qfix::TempDir dir;
    qfix::write_cert(dir.file("a.pem"), Leaf(), qfix::Form::Pem);
    CVortlaneDoc doc;
    EXPECT_TRUE(doc.OnOpenDocument(dir.file("a.pem").c_str()));
    EXPECT_TRUE(doc.OnOpenDocument(dir.file("a.pem").c_str()));
    EXPECT_EQ(BagTypes(doc), (std::vector<int>{BAG_CERT, BAG_CERT}));
}

TEST(DocumentReadingTwice, RefusedFileLeavesTheContainerAsItWas) {
    qfix::TempDir dir;
    qfix::write_cert(dir.file("a.pem"), Leaf(), qfix::Form::Pem);
    qfix::write_text(dir.file("b.txt"), "-----BEGIN NOTHING-----\n-----END NOTHING-----\n");
    CVortlaneDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(dir.file("a.pem").c_str()));
    EXPECT_FALSE(doc.OnOpenDocument(dir.file("b.txt").c_str()));
    EXPECT_FALSE(doc.OnOpenDocument(dir.path().c_str()));  // a folder
    EXPECT_EQ(BagTypes(doc), (std::vector<int>{BAG_CERT}));
}

// One pass phrase opens every encrypted block of a file; a block that does not fit asks again. What
// became of each block is kept, with the reason for those not read.
TEST(DocumentReadingBlocks, OnePassPhrasePerFileAndAReasonPerSkippedBlock) {
    qfix::TempDir dir;
    const fs::path path = dir.file("several.pem");
    qfix::write_text(path, KeyPem(LeafKey(), false, "DES-EDE3-CBC") + Text(qfix::pem_of(Leaf())) +
                               "-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----\n" +
                               KeyPem(qfix::ec_key().get(), true, "AES-128-CBC") + "-----BEGIN CERTIFICATE-----\n");
    qfix::ScriptedPassProvider pass({"wrong", "secret"});
    CVortlaneDoc doc;
    doc.m_passSource = pass.source();
    const ReadResult read = doc.Read(path.c_str());
    ASSERT_TRUE(read.accepted());
    EXPECT_EQ(read.reader, "pem-blocks");
    EXPECT_EQ(BagTypes(doc), (std::vector<int>{BAG_KEY, BAG_CERT, BAG_KEY}));
    ASSERT_EQ(pass.requests().size(), 2u);  // the wrong one, then the right one: not asked for the later key
    EXPECT_TRUE(pass.requests()[1].retry);
    std::vector<int> blocks;
    for (const P12Bag* bag = doc.m_pBags->first.get(); bag; bag = bag->next.get()) blocks.push_back(bag->origin.block);
    EXPECT_EQ(blocks, (std::vector<int>{1, 2, 4}));
    ASSERT_EQ(read.blocks.size(), 5u);
    EXPECT_EQ(read.blocks[2].label, "OPENSSH PRIVATE KEY");
    EXPECT_EQ(read.blocks[2].failure.kind, KxReadFailure::OtherKind);
    EXPECT_EQ(read.blocks[4].failure.kind, KxReadFailure::Damaged);
    EXPECT_EQ(read.blocks[3].bags, 1);
}

}  // namespace
