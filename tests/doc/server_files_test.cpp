// Issuers taken from a trust store, and a server's files written from the arranged chain: one table of
// stores, one of layouts.
#include "crypto/openssl_includes.h"
#include "crypto/trust_store.h"
#include "doc/VortlaneDoc.h"
#include "doc/chain_completion.h"
#include "doc/chain_depth.h"
#include "doc/server_layout.h"
#include "tests/support/fixtures.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace qfix;

namespace {

constexpr const char* kLeafUrl = "http://ca.example/inter.der";

CertOptions opts(long serial, bool ca, int days, int from_days = 0, const char* ca_issuers = nullptr) {
    CertOptions o;
    o.serial = serial;
    o.ca = ca;
    o.days = days;
    o.from_days = from_days;
    o.authority_key_id = ca_issuers != nullptr;
    o.ca_issuers = ca_issuers ? ca_issuers : "";
    return o;
}

// Root -> Inter -> leaf, with key identifiers and caIssuers URLs as public CAs issue them; a new root
// that the old one cross-signed; a decoy named like Inter under another key.
struct World {
    Pkey root_key = ec_key(), inter_key = ec_key(), leaf_key = rsa_key(0), old_key = ec_key(), decoy_key = ec_key();
    Name root_name = {{"O", "Store Tests"}, {"CN", "Root"}}, inter_name = {{"O", "Store Tests"}, {"CN", "Inter"}};
    Name old_name = cn("Old Root");
    CertPtr root = make_self_signed(root_name, root_key, opts(1, true, 3650));
    CertPtr inter =
        make_cert(inter_name, inter_key, root_name, root_key, opts(2, true, 365, 0, "http://ca.example/root"));
    CertPtr leaf =
        make_cert({{"CN", "Shop.Example.COM"}}, leaf_key, inter_name, inter_key, opts(3, false, 365, 0, kLeafUrl));
    CertPtr old_root = make_self_signed(old_name, old_key, opts(4, true, 7300));
    CertPtr cross_valid = make_cert(root_name, root_key, old_name, old_key, opts(5, true, 900));
    CertPtr cross_future = make_cert(root_name, root_key, old_name, old_key, opts(6, true, 20000, 10));
    CertPtr decoy = make_cert(inter_name, decoy_key, root_name, root_key, opts(7, true, 9000));
};

World& world() {
    static World w;
    return w;
}

Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::unique_ptr<Cert> record(X509* cert) { return ASN1_read_cert(der_of(cert)); }

struct StoreRow {
    std::string name;
    std::vector<CertPtr> inputs;
    std::function<void(const TempDir&, KxTrustStore&)> fill;
    std::vector<std::string> added_files;  // store file names of the added issuers, lowest first
    std::string missing_issuer, url;
    int chain_length = 0;  // certificates on the arranged chain
    bool root_bundle = false;
    std::vector<std::string> skipped;  // file names skipped, in order
};

TEST(TrustStore, CompletesTheChainAsTheRowsSay) {
    World& w = world();
    const std::vector<StoreRow> rows = {
        {"leaf alone; intermediates bundle and a folder of roots with hash links",
         {w.leaf},
         [&](const TempDir& d, KxTrustStore& s) {
             write_bytes(d.file("inters.pem"), cat(pem_of(w.decoy.get()), pem_of(w.inter.get())));
             fs::create_directory(d.file("roots"));
             write_cert(d.file("roots/root.der"), w.root.get(), Form::Der);
             write_cert(d.file("roots/old.pem"), w.old_root.get(), Form::Pem);
             fs::create_symlink("root.der", d.file("roots/1a2b3c4d.0"));
             s.AddFile(d.file("inters.pem"));
             s.AddDirectory(d.file("roots"));
             EXPECT_EQ(s.Size(), 4u);
         },
         {"inters.pem", "root.der"},
         "",
         "",
         3,
         false,
         {}},
        {"the same stores the other way round, the folder first",
         {w.leaf},
         [&](const TempDir& d, KxTrustStore& s) {
             fs::create_directory(d.file("roots"));
             write_cert(d.file("roots/old.pem"), w.old_root.get(), Form::Pem);
             write_cert(d.file("roots/root.der"), w.root.get(), Form::Der);
             write_bytes(d.file("inters.pem"), cat(pem_of(w.inter.get()), pem_of(w.decoy.get())));
             s.AddDirectory(d.file("roots"));
             s.AddFile(d.file("inters.pem"));
         },
         {"inters.pem", "root.der"},
         "",
         "",
         3,
         false,
         {}},
        {"cross-signed issuer valid but ending sooner: the self-signed root wins",
         {w.inter, w.leaf},
         [&](const TempDir& d, KxTrustStore& s) {
             write_p7(d.file("all.p7b"), {w.cross_valid, w.old_root, w.root}, {}, Form::Der);
             s.AddFile(d.file("all.p7b"));
         },
         {"all.p7b"},
         "",
         "",
         3,
         false,
         {}},
        {"cross-signed issuer ending last but not valid yet, given first",
         {w.leaf, w.inter},
         [&](const TempDir& d, KxTrustStore& s) {
             write_bytes(d.file("cross.pem"), cat(pem_of(w.cross_future.get()), pem_of(w.old_root.get())));
             write_cert(d.file("root.pem"), w.root.get(), Form::Pem);
             s.AddFile(d.file("cross.pem"));
             s.AddFile(d.file("root.pem"));
         },
         {"root.pem"},
         "",
         "",
         3,
         false,
         {}},
        {"root given before the leaf: the intermediate joins them",
         {w.root, w.leaf},
         [&](const TempDir& d, KxTrustStore& s) {
             write_bytes(d.file("inters.pem"), cat(pem_of(w.decoy.get()), pem_of(w.inter.get())));
             s.AddFile(d.file("inters.pem"));
         },
         {"inters.pem"},
         "",
         "",
         3,
         false,
         {}},
        {"missing issuer: named, with the URL the leaf gives",
         {w.leaf},
         [&](const TempDir& d, KxTrustStore& s) {
             write_cert(d.file("root.pem"), w.root.get(), Form::Pem);
             s.AddFile(d.file("root.pem"));
         },
         {},
         "O=Store Tests, CN=Inter",
         kLeafUrl,
         1,
         false,
         {}},
        {"hostile store files skipped, the rest used",
         {w.leaf},
         [&](const TempDir& d, KxTrustStore& s) {
             fs::create_directory(d.file("dir"));
             ::mkfifo(d.file("dir/a-fifo").c_str(), 0600);
             fs::create_symlink("nowhere", d.file("dir/b-dangling"));
             write_text(d.file("dir/c-garbage"), "not a certificate\n");
             write_text(d.file("dir/d-damaged.pem"), "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n");
             write_bytes(d.file("dir/e-good.pem"), cat(pem_of(w.inter.get()), pem_of(w.root.get())));
             write_text(d.file("dir/f-empty"), "");
             s.AddDirectory(d.file("dir"));
             s.AddFile(d.file("no-such-file"));
         },
         {"e-good.pem", "e-good.pem"},
         "",
         "",
         3,
         false,
         {"a-fifo", "b-dangling", "c-garbage", "d-damaged.pem", "f-empty", "no-such-file"}},
        {"a bundle of roots among the inputs: the hint",
         {w.old_root, make_self_signed(cn("Other Root"), ec_key()), w.root, w.leaf, w.inter},
         [](const TempDir&, KxTrustStore&) {},
         {},
         "",
         "",
         1,
         true,
         {}},
    };
    for (const StoreRow& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        KxTrustStore store;
        row.fill(dir, store);
        CVortlaneDoc doc;
        for (const CertPtr& cert : row.inputs) P12_add_cert(doc.m_pBags.get(), record(cert.get()), nullptr, MARK_NONE);
        EXPECT_EQ(LooksLikeRootBundle(*doc.m_pBags), row.root_bundle);
        const ChainCompletion done = CompleteChain(doc.m_pBags.get(), store);
        std::vector<std::string> added, skipped;
        for (const AddedIssuer& a : done.added) added.push_back(fs::path(a.file).filename());
        for (const KxStoreSkip& s : store.Skipped()) skipped.push_back(fs::path(s.file).filename());
        EXPECT_EQ(added, row.added_files);
        EXPECT_EQ(skipped, row.skipped);
        for (const KxStoreSkip& s : store.Skipped()) EXPECT_FALSE(s.reason.empty()) << s.file;
        EXPECT_EQ(done.missing_issuer, row.missing_issuer);
        EXPECT_EQ(done.ca_issuers_url, row.url);
        doc.BuildChain(nullptr);
        int length = 0;
        while (FindBagAtDepth(doc.m_pBags.get(), BAG_CERT, length)) ++length;
        EXPECT_EQ(length, row.chain_length);
        if (row.chain_length == 3) {
            EXPECT_EQ(FindBagAtDepth(doc.m_pBags.get(), BAG_CERT, 0)->cert()->der, der_of(w.root.get()));
        }
    }
}

// ---- Layouts ------------------------------------------------------------------------------------

std::string text_of(const fs::path& p) {
    Bytes b = read_bytes(p);
    return std::string(b.begin(), b.end());
}
std::string pem_text(const CertPtr& c) {
    Bytes b = pem_of(c.get());
    return std::string(b.begin(), b.end());
}
std::string unbase64(const std::string& text) {
    std::string out(text.size(), '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    out.resize(n > 0 ? n - std::count(text.end() - 2, text.end(), '=') : 0);
    return out;
}
std::string yaml_value(const std::string& yaml, const std::string& key) {
    const std::size_t at = yaml.find("  " + key + ": ");
    if (at == std::string::npos) return {};
    const std::size_t from = at + key.size() + 4;
    return yaml.substr(from, yaml.find('\n', from) - from);
}

LayoutRequest request(ServerLayout layout, const char* name = "", bool allow_incomplete = false,
                      bool key_among_inputs = false) {
    LayoutRequest r;
    r.layout = layout;
    r.k8s_name = name;
    r.allow_incomplete = allow_incomplete;
    r.key_among_inputs = key_among_inputs;
    return r;
}

// The arranged document of the given certificates and (when given) the key.
std::unique_ptr<CVortlaneDoc> arranged(const std::vector<CertPtr>& certs, EVP_PKEY* key, const TempDir& dir) {
    auto doc = std::make_unique<CVortlaneDoc>();
    for (const CertPtr& c : certs) P12_add_cert(doc->m_pBags.get(), record(c.get()), nullptr, MARK_NONE);
    if (key) {
        write_p8(dir.file("key.pem"), key, Form::Pem);
        P12_add_key(doc->m_pBags.get(), read_path(PEM_read_p8, dir.file("key.pem")), nullptr, MARK_NONE);
    }
    doc->BuildChain(nullptr);
    return doc;
}

TEST(ServerLayout, WritesEachSetWholeOrRefuses) {
    World& w = world();
    const std::vector<CertPtr> full = {w.root, w.inter, w.leaf};
    const std::string leaf = pem_text(w.leaf), inter = pem_text(w.inter);
    ::umask(022);
    {
        SCOPED_TRACE("certbot");
        TempDir d;
        auto doc = arranged(full, w.leaf_key.get(), d);
        SetOutcome out = WriteLayout(*doc->m_pBags, request(ServerLayout::Certbot), d.file("out"));
        EXPECT_FALSE(out.written) << "the folder does not exist";
        fs::create_directory(d.file("out"));
        ASSERT_TRUE(WriteLayout(*doc->m_pBags, request(ServerLayout::Certbot), d.file("out")).written);
        EXPECT_EQ(text_of(d.file("out/cert.pem")), leaf);
        EXPECT_EQ(text_of(d.file("out/chain.pem")), inter);
        EXPECT_EQ(text_of(d.file("out/fullchain.pem")), leaf + inter);
        EXPECT_TRUE(text_of(d.file("out/privkey.pem")).starts_with("-----BEGIN PRIVATE KEY-----\n"));
        EXPECT_EQ(fs::status(d.file("out/privkey.pem")).permissions(), fs::perms(0600));
        EXPECT_EQ(fs::status(d.file("out/cert.pem")).permissions(), fs::perms(0644));
        EXPECT_EQ(std::distance(fs::directory_iterator(d.file("out")), {}), 4);
    }
    {
        SCOPED_TRACE("haproxy and k8s");
        TempDir d;
        auto doc = arranged(full, w.leaf_key.get(), d);
        ASSERT_TRUE(WriteLayout(*doc->m_pBags, request(ServerLayout::Haproxy), d.path()).written);
        const std::string pem = text_of(d.file("haproxy.pem"));
        EXPECT_TRUE(pem.starts_with(leaf + inter + "-----BEGIN PRIVATE KEY-----\n")) << pem;
        EXPECT_EQ(fs::status(d.file("haproxy.pem")).permissions(), fs::perms(0600));
        ASSERT_TRUE(WriteLayout(*doc->m_pBags, request(ServerLayout::K8s), d.path()).written);
        const std::string yaml = text_of(d.file("tls-secret.yaml"));
        EXPECT_TRUE(
            yaml.starts_with("apiVersion: v1\nkind: Secret\nmetadata:\n  name: shop.example.com\n"
                             "type: kubernetes.io/tls\ndata:\n"))
            << yaml;
        EXPECT_EQ(unbase64(yaml_value(yaml, "tls.crt")), leaf + inter);
        EXPECT_TRUE(unbase64(yaml_value(yaml, "tls.key")).starts_with("-----BEGIN PRIVATE KEY-----\n"));
        EXPECT_EQ(unbase64(yaml_value(yaml, "ca.crt")), pem_text(w.root));
        EXPECT_EQ(fs::status(d.file("tls-secret.yaml")).permissions(), fs::perms(0600));
        EXPECT_FALSE(WriteLayout(*doc->m_pBags, request(ServerLayout::K8s, "Bad_Name"), d.path()).written);
    }
    struct Refusal {
        std::string name;
        std::vector<CertPtr> certs;
        EVP_PKEY* key;
        LayoutRequest request;
        std::string reason_start;
    };
    const std::vector<Refusal> refusals = {
        {"no key", full, nullptr, {}, "no private key"},
        {"key of another certificate", full, w.inter_key.get(), request(ServerLayout::Certbot, "", false, true),
         "the key belongs to no"},
        {"no root", {w.inter, w.leaf}, w.leaf_key.get(), {}, "the chain does not reach a self-signed root"},
        {"pfx without its writer", full, w.leaf_key.get(), request(ServerLayout::Pfx), "the pfx layout"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        TempDir d;
        auto doc = arranged(r.certs, r.key, d);
        fs::remove(d.file("key.pem"));
        SetOutcome out = WriteLayout(*doc->m_pBags, r.request, d.path());
        EXPECT_FALSE(out.written);
        EXPECT_TRUE(out.reason.starts_with(r.reason_start)) << out.reason;
        EXPECT_TRUE(fs::is_empty(d.path()));
    }
    {
        SCOPED_TRACE("incomplete allowed: the top goes with the intermediates");
        TempDir d;
        auto doc = arranged({w.inter, w.leaf}, w.leaf_key.get(), d);
        ASSERT_TRUE(WriteLayout(*doc->m_pBags, request(ServerLayout::Certbot, "", true), d.path()).written);
        EXPECT_EQ(text_of(d.file("fullchain.pem")), leaf + inter);
    }
    for (bool directory_in_the_way : {true, false}) {
        SCOPED_TRACE(directory_in_the_way ? "a target that is a folder" : "a write that fails half-way");
        TempDir d;
        auto doc = arranged(full, w.leaf_key.get(), d);
        write_text(d.file("cert.pem"), "old\n");
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        if (directory_in_the_way) {
            fs::create_directory(d.file("privkey.pem"));
        } else {
            rlimit small = saved;
            small.rlim_cur = leaf.size() + 1;  // cert.pem and chain.pem fit, fullchain.pem does not
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        SetOutcome out = WriteLayout(*doc->m_pBags, {}, d.path());
        ::setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_FALSE(out.written);
        EXPECT_EQ(fs::path(out.failed_file).filename(), directory_in_the_way ? "privkey.pem" : "fullchain.pem");
        EXPECT_EQ(text_of(d.file("cert.pem")), "old\n");
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(d.path())) left.push_back(e.path().filename());
        std::sort(left.begin(), left.end());
        std::vector<std::string> expected = {"cert.pem", "key.pem"};
        if (directory_in_the_way) expected.push_back("privkey.pem");
        EXPECT_EQ(left, expected) << "no temporary, no new file";
    }
}

TEST(ServerLayout, KubernetesNamesFromAnyCommonName) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"Shop.Example.COM", "shop.example.com"},
        {"*.example.com", "example.com"},
        {"My Web  Server_01", "my-web-server-01"},
        {"..--..", "tls-secret"},
        {"Ünïcode café", "n-code-caf"},
        {std::string(300, 'a'), std::string(253, 'a')},
    };
    for (const auto& [cn, name] : rows) {
        EXPECT_EQ(KubernetesName(cn), name) << cn;
        EXPECT_TRUE(IsKubernetesName(KubernetesName(cn))) << cn;
    }
    for (const char* bad : {"", "-a", "a-", "a..b", "a.-b", "A"}) EXPECT_FALSE(IsKubernetesName(bad)) << bad;
}

}  // namespace
