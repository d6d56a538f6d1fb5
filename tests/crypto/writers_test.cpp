// Writers, checked by reading their files back with OpenSSL itself: the same DER, the PBE and
// DEK-Info names the cipher identifiers promise, PKCS#12 that pairs the key with its certificate and
// leaves CRLs out, bundles leaf first, key files 0600.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "crypto/kx.h"
#include "crypto/openssl_includes.h"
#include "tests/crypto/p7_layer_calls.h"
#include "tests/support/fixtures.h"

namespace {

using namespace qfix;
namespace fs = std::filesystem;

const char* const kPass = "export pass";

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(stat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
}

class UmaskGuard {
public:
    explicit UmaskGuard(mode_t m) : old_(umask(m)) {}
    ~UmaskGuard() { umask(old_); }

private:
    mode_t old_;
};

// A write to `path` with the key cipher `cipher`, asking `pass` when it needs a pass phrase.
KxWriteSettings to(const fs::path& path, int cipher = KX_CIPHER_NONE, ScriptedPassProvider* pass = nullptr) {
    KxWriteSettings settings;
    settings.path = path.string();
    settings.key_cipher = cipher;
    if (pass) settings.pass = pass->source();
    return settings;
}

std::unique_ptr<Key> key_record(const Pkey& key) {
    TempDir dir;
    write_p8(dir.file("k"), key.get(), Form::Der);
    return read_path(P8_read_file, dir.file("k"));
}

std::string text_of(const fs::path& p) {
    Bytes b = read_bytes(p);
    return std::string(b.begin(), b.end());
}

// A memory BIO holding its own copy of the bytes.
BIO* mem_of(const Bytes& b) {
    BIO* bio = BIO_new(BIO_s_mem());
    BIO_write(bio, b.data(), static_cast<int>(b.size()));
    return bio;
}

// The DER of the object OpenSSL reads from a PEM file, or nothing when it reads none.
template <class T>
Bytes pem_file_der(const fs::path& path, T* (*read)(BIO*, T**, pem_password_cb*, void*), void (*release)(T*)) {
    BIO* b = mem_of(read_bytes(path));
    T* object = read(b, nullptr, nullptr, nullptr);
    BIO_free(b);
    if (!object) return {};
    Bytes der = der_of(object);
    release(object);
    return der;
}

TEST(RecordWriters, DerAndPemRoundTripExactly) {
    TempDir dir;
    UmaskGuard mask(022);
    Chain chain = make_chain(2);
    auto cert = ASN1_read_cert(der_of(chain.certs[1].get()));
    auto crl = ASN1_read_crl(der_of(make_crl(chain.names[0], chain.keys[0], {5, 6}).get()));
    auto req = ASN1_read_req(der_of(make_req(cn("req"), ec_key()).get()));
    ASSERT_TRUE(cert && crl && req);

    ASSERT_TRUE(ASN1_write_der(cert->der, to(dir.file("c.der"))).written);
    EXPECT_EQ(read_bytes(dir.file("c.der")), cert->der);
    EXPECT_EQ(mode_of(dir.file("c.der")), 0644u);

    ASSERT_TRUE(PEM_write_cert(cert.get(), to(dir.file("c.pem"))).written);
    ASSERT_TRUE(PEM_write_crl(crl.get(), to(dir.file("l.pem"))).written);
    ASSERT_TRUE(PEM_write_req(req.get(), to(dir.file("r.pem"))).written);
    EXPECT_EQ(pem_file_der<X509>(dir.file("c.pem"), PEM_read_bio_X509, X509_free), cert->der);
    EXPECT_EQ(pem_file_der<X509_CRL>(dir.file("l.pem"), PEM_read_bio_X509_CRL, X509_CRL_free), crl->der);
    EXPECT_EQ(pem_file_der<X509_REQ>(dir.file("r.pem"), PEM_read_bio_X509_REQ, X509_REQ_free), req->der);
    EXPECT_EQ(text_of(dir.file("r.pem")).rfind("-----BEGIN CERTIFICATE REQUEST-----\n", 0), 0u);
}

EVP_PKEY* read_pem_key(const fs::path& p, const char* pass) {
    Bytes bytes = read_bytes(p);
    BIO* b = mem_of(bytes);
    EVP_PKEY* k = PEM_read_bio_PrivateKey(b, nullptr, nullptr, const_cast<char*>(pass));
    BIO_free(b);
    return k;
}

TEST(KeyWriters, TraditionalPemWithEachCipher) {
    TempDir dir;
    UmaskGuard mask(0);
    struct Row {
        const char* label;
        Pkey key;
        KxWriteOutcome (*write)(const Key*, const KxWriteSettings&);
        int cipher;
        const char* begin;     // first line
        const char* dek_info;  // expected DEK-Info cipher, or null for a clear key
    };
    const Row rows[] = {
        {"rsa 3des", rsa_key(0), PEM_write_rsaprv, KX_PEM_3DES, "-----BEGIN RSA PRIVATE KEY-----", "DES-EDE3-CBC,"},
        {"rsa des", rsa_key(0), PEM_write_rsaprv, KX_PEM_DES, "-----BEGIN RSA PRIVATE KEY-----", "DES-CBC,"},
        {"rsa clear", rsa_key(0), PEM_write_rsaprv, KX_CIPHER_NONE, "-----BEGIN RSA PRIVATE KEY-----", nullptr},
        {"dsa 3des", dsa_key(), PEM_write_dsaprv, KX_PEM_3DES, "-----BEGIN DSA PRIVATE KEY-----", "DES-EDE3-CBC,"},
        {"dsa clear", dsa_key(), PEM_write_dsaprv, KX_CIPHER_NONE, "-----BEGIN DSA PRIVATE KEY-----", nullptr},
        {"ec des", ec_key(), PEM_write_ecprv, KX_PEM_DES, "-----BEGIN EC PRIVATE KEY-----", "DES-CBC,"},
        {"ec clear", ec_key(), PEM_write_ecprv, KX_CIPHER_NONE, "-----BEGIN EC PRIVATE KEY-----", nullptr},
        {"ec aes256", ec_key(), PEM_write_ecprv, KX_AES256, "-----BEGIN EC PRIVATE KEY-----", "AES-256-CBC,"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        auto file = dir.file(std::string(row.label) + ".pem");
        auto key = key_record(row.key);
        ASSERT_TRUE(key);
        ScriptedPassProvider provider({std::string(kPass)});
        ASSERT_TRUE(row.write(key.get(), to(file, row.cipher, &provider)).written);
        std::string text = text_of(file);
        EXPECT_EQ(text.rfind(row.begin, 0), 0u);
        if (row.dek_info) {
            EXPECT_NE(text.find("Proc-Type: 4,ENCRYPTED"), std::string::npos);
            EXPECT_NE(text.find(std::string("DEK-Info: ") + row.dek_info), std::string::npos);
            ASSERT_EQ(provider.requests().size(), 1u);
            EXPECT_EQ(provider.requests()[0].purpose, PassPurpose::ProtectOutput);
            EXPECT_EQ(read_pem_key(file, "not it"), nullptr);
        } else {
            EXPECT_EQ(text.find("ENCRYPTED"), std::string::npos);
            EXPECT_TRUE(provider.requests().empty());
        }
        EVP_PKEY* back = read_pem_key(file, kPass);
        ASSERT_TRUE(back);
        EXPECT_EQ(EVP_PKEY_eq(back, row.key.get()), 1);
        EVP_PKEY_free(back);
        EXPECT_EQ(mode_of(file), 0600u);
    }
}

TEST(KeyWriters, RefuseKeysOfAnotherTypeAndUnknownCiphers) {
    TempDir dir;
    auto ec = key_record(ec_key());
    ScriptedPassProvider provider({std::string(kPass)});
    KxWriteOutcome a = PEM_write_rsaprv(ec.get(), to(dir.file("a"), KX_PEM_3DES, &provider));
    EXPECT_FALSE(a.written);
    EXPECT_EQ(a.failure, KxWriteFailure::UnsupportedKey);
    KxWriteOutcome b = PEM_write_ecprv(ec.get(), to(dir.file("b"), 4242, &provider));
    EXPECT_FALSE(b.written);
    EXPECT_EQ(b.failure, KxWriteFailure::CipherUnavailable);
    // "encrypted" PKCS#8 with no scheme: never written in clear
    KxWriteOutcome c = P8enc_write_file(ec.get(), to(dir.file("c"), KX_CIPHER_NONE, &provider));
    EXPECT_FALSE(c.written);
    EXPECT_EQ(c.failure, KxWriteFailure::CipherUnavailable);
    EXPECT_TRUE(provider.requests().empty());
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(KeyWriters, Pkcs8PlainAndEncrypted) {
    TempDir dir;
    UmaskGuard mask(0);
    Pkey keys[] = {rsa_key(0), ec_key(), dsa_key(), ed25519_key()};
    struct Row {
        int scheme;
        int nid;
    };
    const Row schemes[] = {{KX_P5_MD5_DES, NID_pbeWithMD5AndDES_CBC},
                           {KX_P5_SHA1_RC2_40, NID_pbe_WithSHA1And40BitRC2_CBC},
                           {KX_AES256, NID_pbes2}};
    for (const Pkey& pk : keys) {
        auto key = key_record(pk);
        ASSERT_TRUE(key);
        ASSERT_TRUE(P8_write_file(key.get(), to(dir.file("k.p8"))).written);
        ASSERT_TRUE(PEM_write_p8(key.get(), to(dir.file("k.pem"))).written);
        EXPECT_EQ(mode_of(dir.file("k.p8")), 0600u);
        EXPECT_EQ(text_of(dir.file("k.pem")).rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
        Bytes der = read_bytes(dir.file("k.p8"));
        const unsigned char* p = der.data();
        EVP_PKEY* back = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size()));
        ASSERT_TRUE(back);
        EXPECT_EQ(EVP_PKEY_eq(back, pk.get()), 1);
        EVP_PKEY_free(back);

        for (const auto& s : schemes) {
            for (bool pem : {false, true}) {
                ScriptedPassProvider provider({std::string(kPass)});
                auto file = dir.file(pem ? "e.pem" : "e.p8");
                KxWriteSettings settings = to(file, s.scheme, &provider);
                settings.iterations = 1000;  // the count is checked elsewhere; 600,000 would only slow this down
                ASSERT_TRUE(
                    (pem ? PEM_write_p8enc(key.get(), settings) : P8enc_write_file(key.get(), settings)).written);
                EXPECT_EQ(mode_of(file), 0600u);
                X509_SIG* sig = nullptr;
                Bytes bytes = read_bytes(file);
                if (pem) {
                    BIO* b = mem_of(bytes);
                    sig = PEM_read_bio_PKCS8(b, nullptr, nullptr, nullptr);
                    BIO_free(b);
                } else {
                    const unsigned char* q = bytes.data();
                    sig = d2i_X509_SIG(nullptr, &q, static_cast<long>(bytes.size()));
                }
                ASSERT_TRUE(sig);
                const X509_ALGOR* alg = nullptr;
                X509_SIG_get0(sig, &alg, nullptr);
                EXPECT_EQ(OBJ_obj2nid(alg->algorithm), s.nid);
                PKCS8_PRIV_KEY_INFO* info = PKCS8_decrypt(sig, kPass, -1);
                ASSERT_TRUE(info);
                EVP_PKEY* dec = EVP_PKCS82PKEY(info);
                EXPECT_EQ(EVP_PKEY_eq(dec, pk.get()), 1);
                EVP_PKEY_free(dec);
                PKCS8_PRIV_KEY_INFO_free(info);
                X509_SIG_free(sig);
            }
        }
    }
}

// A container as chain building leaves it for a chain that arrived root first: root (mark 0),
// intermediate (1), leaf (2), the intermediate's CRL (2) and the leaf's key (2).
struct Placed {
    Chain chain;
    std::unique_ptr<P12> container;
};

Placed placed_chain() {
    Placed p{make_chain(3, "Bundle", true), P12_new()};
    for (int i = 0; i < 3; ++i) {
        auto c = ASN1_read_cert(der_of(p.chain.certs[i].get()));
        std::u16string name = u"cert " + std::u16string(1, static_cast<char16_t>(u'0' + i));
        P12_add_cert(p.container.get(), std::move(c), name.c_str(), static_cast<unsigned char>(i));
    }
    P12_add_crl(p.container.get(), ASN1_read_crl(der_of(make_crl(p.chain.names[1], p.chain.keys[1], {9}).get())),
                nullptr, 2);
    P12_add_key(p.container.get(), key_record(p.chain.keys[2]), u"cert 2", 2);
    return p;
}

std::vector<Bytes> p7_cert_ders(const Bytes& der) {
    const unsigned char* p = der.data();
    PKCS7* p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(der.size()));
    std::vector<Bytes> out;
    if (!p7) return out;
    for (int i = 0; i < sk_X509_num(p7->d.sign->cert); ++i) out.push_back(der_of(sk_X509_value(p7->d.sign->cert, i)));
    EXPECT_EQ(sk_X509_CRL_num(p7->d.sign->crl), 1);
    PKCS7_free(p7);
    return out;
}

TEST(BundleWriters, Pkcs7IsLeafFirstWithCrlsAndWithoutKeys) {
    TempDir dir;
    UmaskGuard mask(022);
    Placed p = placed_chain();
    ASSERT_TRUE(P7s_write_file(p.container.get(), to(dir.file("b.p7b"))).written);
    ASSERT_TRUE(PEM_write_p7(p.container.get(), to(dir.file("b.pem"))).written);
    EXPECT_EQ(mode_of(dir.file("b.p7b")), 0644u);
    std::vector<Bytes> expected = {der_of(p.chain.certs[2].get()), der_of(p.chain.certs[1].get()),
                                   der_of(p.chain.certs[0].get())};
    EXPECT_EQ(p7_cert_ders(read_bytes(dir.file("b.p7b"))), expected);
    BIO* b = mem_of(read_bytes(dir.file("b.pem")));
    PKCS7* p7 = PEM_read_bio_PKCS7(b, nullptr, nullptr, nullptr);
    BIO_free(b);
    ASSERT_TRUE(p7);
    unsigned char* der = nullptr;
    int n = i2d_PKCS7(p7, &der);
    EXPECT_EQ(p7_cert_ders(Bytes(der, der + n)), expected);
    OPENSSL_free(der);
    PKCS7_free(p7);
    EXPECT_EQ(text_of(dir.file("b.pem")).find("PRIVATE"), std::string::npos);
    // Our own reader takes it back in the same order.
    const std::optional<LayerP7> back = LayerP7Read(dir.file("b.p7b").c_str());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->certs.at(0), expected[0]);
}

TEST(BundleWriters, EmptyContainerGivesAnEmptyPkcs7) {
    TempDir dir;
    auto empty = P12_new();
    ASSERT_TRUE(P7s_write_file(empty.get(), to(dir.file("e.p7b"))).written);
    Bytes der = read_bytes(dir.file("e.p7b"));
    const unsigned char* p = der.data();
    PKCS7* p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(der.size()));
    ASSERT_TRUE(p7);
    EXPECT_TRUE(PKCS7_type_is_signed(p7));
    EXPECT_LE(sk_X509_num(p7->d.sign->cert), 0);  // no certificate set at all
    PKCS7_free(p7);
}

std::vector<unsigned char> attr_bytes(const PKCS12_SAFEBAG* bag, int nid) {
    const ASN1_TYPE* t = PKCS12_SAFEBAG_get0_attr(bag, nid);
    if (!t) return {};
    const ASN1_STRING* s = t->value.asn1_string;
    return {ASN1_STRING_get0_data(s), ASN1_STRING_get0_data(s) + ASN1_STRING_length(s)};
}

long iterations_of(const X509_ALGOR* alg) {
    auto* pbe = static_cast<PBEPARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBEPARAM), alg->parameter));
    long n = pbe ? ASN1_INTEGER_get(pbe->iter) : -1;
    PBEPARAM_free(pbe);
    return n;
}

TEST(BundleWriters, Pkcs12OpensInOpenSslAndPairsTheKey) {
    TempDir dir;
    UmaskGuard mask(0);
    Placed p = placed_chain();
    struct Row {
        int id;
        int nid;
    };
    const Row rows[] = {{KX_P12_3DES_3KEY, NID_pbe_WithSHA1And3_Key_TripleDES_CBC},
                        {KX_P12_3DES_2KEY, NID_pbe_WithSHA1And2_Key_TripleDES_CBC},
                        {KX_P12_RC2_128, NID_pbe_WithSHA1And128BitRC2_CBC},
                        {KX_P12_RC2_40, NID_pbe_WithSHA1And40BitRC2_CBC}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        ScriptedPassProvider provider({std::string(kPass)});
        auto file = dir.file("out.p12");
        ASSERT_TRUE(P12_write_file(p.container.get(), to(file, row.id, &provider)).written);
        EXPECT_EQ(mode_of(file), 0600u);
        ASSERT_EQ(provider.requests().size(), 1u);
        EXPECT_EQ(provider.requests()[0].purpose, PassPurpose::ProtectOutput);

        Bytes bytes = read_bytes(file);
        const unsigned char* q = bytes.data();
        PKCS12* p12 = d2i_PKCS12(nullptr, &q, static_cast<long>(bytes.size()));
        ASSERT_TRUE(p12);
        ASSERT_EQ(PKCS12_verify_mac(p12, kPass, -1), 1);
        const X509_ALGOR* macalg = nullptr;
        const ASN1_INTEGER* maciter = nullptr;
        PKCS12_get0_mac(nullptr, &macalg, nullptr, &maciter, p12);
        const ASN1_OBJECT* macobj = nullptr;
        X509_ALGOR_get0(&macobj, nullptr, nullptr, macalg);
        EXPECT_EQ(OBJ_obj2nid(macobj), NID_sha1);
        EXPECT_EQ(ASN1_INTEGER_get(maciter), 2048);

        STACK_OF(PKCS7)* safes = PKCS12_unpack_authsafes(p12);
        ASSERT_EQ(sk_PKCS7_num(safes), 2);
        PKCS7* cert_safe = sk_PKCS7_value(safes, 0);
        ASSERT_TRUE(PKCS7_type_is_encrypted(cert_safe));
        const X509_ALGOR* safe_alg = cert_safe->d.encrypted->enc_data->algorithm;
        EXPECT_EQ(OBJ_obj2nid(safe_alg->algorithm), NID_pbe_WithSHA1And3_Key_TripleDES_CBC);
        EXPECT_EQ(iterations_of(safe_alg), 2048);
        STACK_OF(PKCS12_SAFEBAG)* certs = PKCS12_unpack_p7encdata(cert_safe, kPass, -1);
        // Leaf, intermediate, root; the CRL in the container is left out (importers refuse CRL bags).
        ASSERT_EQ(sk_PKCS12_SAFEBAG_num(certs), 3);
        std::vector<unsigned char> leaf_id;
        for (int i = 0; i < 3; ++i) {
            const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(certs, i);
            X509* x = PKCS12_SAFEBAG_get1_cert(bag);
            EXPECT_EQ(der_of(x), der_of(p.chain.certs[2 - i].get()));
            X509_free(x);
            char* name = PKCS12_get_friendlyname(const_cast<PKCS12_SAFEBAG*>(bag));
            EXPECT_EQ(std::string(name ? name : ""), "cert " + std::to_string(2 - i));
            OPENSSL_free(name);
            auto id = attr_bytes(bag, NID_localKeyID);
            if (i == 0)
                leaf_id = id;
            else
                EXPECT_TRUE(id.empty()) << "localKeyID on a certificate without its key";
        }
        EXPECT_FALSE(leaf_id.empty());
        sk_PKCS12_SAFEBAG_pop_free(certs, PKCS12_SAFEBAG_free);

        PKCS7* key_safe = sk_PKCS7_value(safes, 1);
        ASSERT_TRUE(PKCS7_type_is_data(key_safe));
        STACK_OF(PKCS12_SAFEBAG)* keys = PKCS12_unpack_p7data(key_safe);
        ASSERT_EQ(sk_PKCS12_SAFEBAG_num(keys), 1);
        const PKCS12_SAFEBAG* kb = sk_PKCS12_SAFEBAG_value(keys, 0);
        ASSERT_EQ(PKCS12_SAFEBAG_get_nid(kb), NID_pkcs8ShroudedKeyBag);
        const X509_ALGOR* kalg = nullptr;
        X509_SIG_get0(PKCS12_SAFEBAG_get0_pkcs8(kb), &kalg, nullptr);
        EXPECT_EQ(OBJ_obj2nid(kalg->algorithm), row.nid);
        EXPECT_EQ(iterations_of(kalg), 2048);
        EXPECT_EQ(attr_bytes(kb, NID_localKeyID), leaf_id);
        char* kname = PKCS12_get_friendlyname(const_cast<PKCS12_SAFEBAG*>(kb));
        EXPECT_EQ(std::string(kname ? kname : ""), "cert 2");
        OPENSSL_free(kname);
        sk_PKCS12_SAFEBAG_pop_free(keys, PKCS12_SAFEBAG_free);
        sk_PKCS7_pop_free(safes, PKCS7_free);

        EVP_PKEY* pkey = nullptr;
        X509* cert = nullptr;
        STACK_OF(X509)* ca = nullptr;
        ASSERT_EQ(PKCS12_parse(p12, kPass, &pkey, &cert, &ca), 1);
        ASSERT_TRUE(pkey && cert);
        EXPECT_EQ(der_of(cert), der_of(p.chain.certs[2].get()));
        EXPECT_EQ(X509_check_private_key(cert, pkey), 1);
        EXPECT_EQ(sk_X509_num(ca), 2);
        EVP_PKEY_free(pkey);
        X509_free(cert);
        sk_X509_pop_free(ca, X509_free);
        PKCS12_free(p12);
    }
}

// Both profiles, as a default OpenSSL 3 (no legacy provider) reads them: one setting for the key, the
// certificates and the MAC; and settings that mix them, name the pair, or leave the certificates in
// clear. (The command-line tests check the default count of AES-256.)
TEST(BundleWriters, Pkcs12AsTheOpensslCommandLineSeesIt) {
    TempDir dir;
    Placed p = placed_chain();
    struct Row {
        KxWriteSettings settings;
        const char* mac;
        const char* safe;  // the certificate safe's PBE; null: in clear
        const char* pbe;   // the key bag's
    };
    auto settings = [](int id, int iterations, std::optional<int> cert_cipher = std::nullopt, const char* prf = "",
                       const char* mac = "", int mac_iterations = 0, const char16_t* name = nullptr) {
        KxWriteSettings s = to({}, id);
        s.iterations = iterations;
        s.cert_cipher = cert_cipher;
        s.prf = prf;
        s.mac_digest = mac;
        s.mac_iterations = mac_iterations;
        if (name) s.friendly_name = name;
        return s;
    };
    const char* aes4096 = "PBES2, PBKDF2, AES-256-CBC, Iteration 4096, PRF hmacWithSHA256";
    const char* des2048 = "pbeWithSHA1And3-KeyTripleDES-CBC, Iteration 2048";
    const Row rows[] = {
        {settings(KX_P12_3DES_3KEY, 0), "MAC: sha1, Iteration 2048", des2048, des2048},
        {settings(KX_AES256, 4096), "MAC: sha256, Iteration 4096", aes4096, aes4096},
        {settings(KX_P12_3DES_3KEY, 0, KX_AES256, "sha512", "sha256"), "MAC: sha256, Iteration 2048",
         "PBES2, PBKDF2, AES-256-CBC, Iteration 2048, PRF hmacWithSHA512", des2048},
        {settings(KX_AES256, 4096, KX_CIPHER_NONE, "sha1", "sha1", 1000, u"Pair"), "MAC: sha1, Iteration 1000", nullptr,
         "PBES2, PBKDF2, AES-256-CBC, Iteration 4096, PRF hmacWithSHA1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mac);
        ScriptedPassProvider provider({std::string(kPass)});
        KxWriteSettings settings = row.settings;
        settings.path = dir.file("cli.p12").string();
        settings.pass = provider.source();
        ASSERT_TRUE(P12_write_file(p.container.get(), settings).written);
        // Named rows print the bags' attributes too, which -noout leaves out.
        auto r = run_command("openssl pkcs12 -info -in '" + dir.file("cli.p12").string() + "' -passin 'pass:" + kPass +
                             (settings.friendly_name ? "' -passout 'pass:x' 2>&1" : "' -noout 2>&1"));
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find(row.mac), std::string::npos) << r.out;
        if (row.safe)
            EXPECT_NE(r.out.find(std::string("PKCS7 Encrypted data: ") + row.safe), std::string::npos) << r.out;
        else
            EXPECT_EQ(r.out.find("PKCS7 Encrypted data"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(std::string("Shrouded Keybag: ") + row.pbe), std::string::npos) << r.out;
        if (settings.friendly_name) {  // the key and the leaf; the other certificates keep theirs
            const std::string named = r.out.substr(r.out.find("friendlyName: Pair") + 1);
            EXPECT_NE(named.find("friendlyName: Pair"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("friendlyName: cert 1"), std::string::npos) << r.out;
        }
    }
}

TEST(BundleWriters, Pkcs12ReadsBackThroughOurReader) {
    TempDir dir;
    Placed p = placed_chain();
    ScriptedPassProvider provider({std::string(kPass), std::string(kPass)});
    ASSERT_TRUE(P12_write_file(p.container.get(), to(dir.file("rt.p12"), KX_P12_3DES_3KEY, &provider)).written);
    auto back = read_path(P12_read_file, dir.file("rt.p12"));
    ASSERT_TRUE(back);
    std::vector<int> types;
    for (P12Bag* b = back->first.get(); b; b = b->next.get()) types.push_back(b->type);
    EXPECT_EQ(types, (std::vector<int>{BAG_CERT, BAG_CERT, BAG_CERT, BAG_KEY}));
    EXPECT_EQ(LN_cmp(back->first->cert()->pubkey.number, P12_find_bag(back.get(), BAG_KEY, MARK_NONE)->key()->number),
              0);
    EXPECT_EQ(back->first->friendly_name, std::u16string(u"cert 2"));
}

}  // namespace
