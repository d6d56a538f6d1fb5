// Hostile inputs, one row each: what reading it must come to, through the document and through the
// command line. Every row must also end in bounded time and memory (the test's time-out holds that).
#include "crypto/openssl_includes.h"
#include "tests/hostile/crafted_files.h"
#include "tests/hostile/hostile_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace hostile {
namespace {

const std::string kPass = "secret";
constexpr int kManyCerts = 100'000;
constexpr int kCap = static_cast<int>(KX_MAX_BUNDLE_ENTRIES);
// One past the cap, and counts that do not fit 32 or 64 bits or are not counts at all.
const Count kJustTooMany = std::to_string(KX_MAX_PBE_ITERATIONS + 1);
const Count kHuge = std::to_string(kHugeIterations);
const Count kBeyond64Bits = "18446744073709551617";
const Count kNegative = "-1";
const Count kZero = "0";

// What reading must come to: accepted with this many certificate bags, or refused for this reason.
struct Outcome {
    std::optional<KxReadFailure> refused;
    int cert_bags = -1;    // for accepted rows; -1: not checked
    bool damaged = false;  // refused as not of a kind read, whether or not it can say it is damaged or empty
};
Outcome accepted(int cert_bags = -1) { return {std::nullopt, cert_bags}; }
Outcome refused(KxReadFailure why) { return {why, -1}; }

// Work beyond the cap is refused as too costly; counts that are no counts, as settings we do not take.
const Outcome kRefusedWork = refused(KxReadFailure::TooCostly);
const Outcome kInvalidWork = refused(KxReadFailure::UnsupportedAlgorithm);
const Outcome kDamaged = {KxReadFailure::NotRecognised, -1, true};

std::vector<KxReadFailure> acceptable(const Outcome& o) {
    if (o.damaged) return {KxReadFailure::NotRecognised, KxReadFailure::Damaged, KxReadFailure::Empty};
    return {*o.refused};
}

struct Row {
    const char* name;
    std::function<fs::path(const fs::path& dir)> make;  // makes the input in `dir`, returns its path
    Outcome expect;
    bool may_ask_pass = false;  // only rows that are sound enough to be opened may ask for a pass phrase
    std::optional<unsigned long> memory_limit = std::nullopt;  // the reader runs in a child with this address space
};
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// ---- Materials, made once per process -------------------------------------------------------------

struct Materials {
    qfix::Pkey key = qfix::ec_key();
    qfix::CertPtr cert = qfix::make_self_signed(qfix::cn("Hostile Root"), key, {.ca = true});
    qfix::Pkey rsa = qfix::new_rsa_key(1024);
};
const Materials& m() {
    static const Materials materials;
    return materials;
}

fs::path write(const fs::path& dir, const std::string& name, const qfix::Bytes& bytes) {
    fs::path p = dir / name;
    qfix::write_bytes(p, bytes);
    return p;
}
fs::path write(const fs::path& dir, const std::string& name, const std::string& text) {
    return write(dir, name, qfix::Bytes(text.begin(), text.end()));
}
qfix::Bytes cert_der() { return qfix::der_of(m().cert.get()); }
std::string cert_pem() {
    qfix::Bytes b = qfix::pem_of(m().cert.get());
    return std::string(b.begin(), b.end());
}
qfix::Bytes truncated(qfix::Bytes b, size_t keep) {
    b.resize(std::min(keep, b.size()));
    return b;
}
qfix::Bytes good_p12() {
    qfix::P12Options o;
    o.pass = kPass;
    return qfix::make_p12(m().key.get(), m().cert.get(), {}, o);
}
qfix::Bytes good_p8_encrypted() {
    qfix::TempDir tmp;
    qfix::write_p8_encrypted(tmp.file("k.p8"), m().key.get(), kPass, qfix::Form::Der, -1, "AES-128-CBC");
    return qfix::read_bytes(tmp.file("k.p8"));
}
fs::path fixed(const char* path) { return path; }

// One damaged byte deep inside a big input (three quarters in): an entry's or certificate's SEQUENCE
// tag made a SET. `damage` false leaves the input sound, for the control rows.
qfix::Bytes big_crl(bool damage) {
    std::vector<long> serials(3000);
    for (std::size_t i = 0; i < serials.size(); ++i) serials[i] = static_cast<long>(i) + 1;
    qfix::Bytes der = qfix::der_of(qfix::make_crl(qfix::cn("Hostile Root"), m().key, serials).get());
    for (std::size_t at = der.size() * 3 / 4; damage && at + 2 < der.size(); ++at)
        if (der[at] == 0x30 && der[at + 2] == V_ASN1_INTEGER) {  // SEQUENCE { INTEGER serial, ...
            der[at] = 0x31;
            break;
        }
    return der;
}
qfix::Bytes big_bundle_damaged() {
    const qfix::Bytes one = cert_der();
    const std::size_t copies = 2000;
    qfix::Bytes der = p7_with_copies(m().cert.get(), static_cast<int>(copies));
    const std::size_t first = std::search(der.begin(), der.end(), one.begin(), one.end()) - der.begin();
    const std::size_t header = one[1] & 0x80 ? 2 + (one[1] & 0x7F) : 2;
    der.at(first + copies * 3 / 4 * one.size() + header) = 0x31;  // that copy's tbsCertificate
    return der;
}

std::vector<Row> rows() {
    using K = KxReadFailure;
    return {
        // Not regular files: refused before anything is read.
        {"dev_zero", [](auto&) { return fixed("/dev/zero"); }, refused(K::NotRegularFile)},
        {"dev_urandom", [](auto&) { return fixed("/dev/urandom"); }, refused(K::NotRegularFile)},
        {"dev_null", [](auto&) { return fixed("/dev/null"); }, refused(K::NotRegularFile)},
        {"directory",
         [](auto& d) {
             fs::create_directory(d / "dir.pem");
             return d / "dir.pem";
         },
         refused(K::NotRegularFile)},
        {"fifo_without_writer",
         [](auto& d) {
             make_fifo(d / "fifo.pem");
             return d / "fifo.pem";
         },
         refused(K::NotRegularFile)},
        {"fifo_held_open",
         [](auto& d) {
             make_fifo(d / "fifo.pem");
             // Opened read-write so that it has a writer that never writes; left open on purpose.
             (void)open((d / "fifo.pem").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
             return d / "fifo.pem";
         },
         refused(K::NotRegularFile)},
        {"symlink_to_dev_zero",
         [](auto& d) {
             fs::create_symlink("/dev/zero", d / "zero.cer");
             return d / "zero.cer";
         },
         refused(K::NotRegularFile)},
        {"unix_socket",
         [](auto& d) {
             make_socket(d / "sock.pem");
             return d / "sock.pem";
         },
         refused(K::NotRegularFile)},
        {"missing_file", [](auto& d) { return d / "absent.cer"; }, refused(K::Unreadable)},
        // Size: over the cap is refused without reading; the file is sparse, so nothing is stored.
        {"sparse_just_over_cap",
         [](auto& d) {
             make_sparse(d / "big.crl", KX_MAX_INPUT_BYTES + 1);
             return d / "big.crl";
         },
         refused(K::TooLarge)},
        {"sparse_64_gib",
         [](auto& d) {
             make_sparse(d / "huge.crl", 64ull << 30);
             return d / "huge.crl";
         },
         refused(K::TooLarge)},
        {"empty_file", [](auto& d) { return write(d, "empty.cer", qfix::Bytes{}); }, kDamaged},

        // Work: iteration counts no real file asks for, refused before any key derivation.
        {"p12_mac_iterations_huge",
         [](auto& d) { return write(d, "mac.p12", p12_with_mac_iterations(m().key.get(), m().cert.get(), kHuge)); },
         kRefusedWork},
        {"p12_mac_iterations_cap_plus_one",
         [](auto& d) {
             return write(d, "mac1.p12", p12_with_mac_iterations(m().key.get(), m().cert.get(), kJustTooMany));
         },
         kRefusedWork},
        {"p12_mac_iterations_beyond_64_bits",
         [](auto& d) {
             return write(d, "mac64.p12", p12_with_mac_iterations(m().key.get(), m().cert.get(), kBeyond64Bits));
         },
         kRefusedWork},
        {"p12_key_bag_iterations_huge",
         [](auto& d) {
             return write(d, "kb.p12", p12_with_key_bag_iterations(m().key.get(), m().cert.get(), kPass, kHuge));
         },
         kRefusedWork, true},
        // The MAC verifies with the pass phrase given, the key bag wants another: said as that.
        {"p12_key_bag_under_another_pass",
         [](auto& d) {
             return write(d, "other.p12",
                          p12_with_key_bag_iterations(m().key.get(), m().cert.get(), "other", "1", 1, kPass));
         },
         refused(KxReadFailure::WrongPassPhrase), true},
        {"p12_cert_safe_iterations_huge",
         [](auto& d) { return write(d, "cs.p12", p12_with_cert_safe_iterations(m().cert.get(), kPass, kHuge)); },
         kRefusedWork, true},
        {"p8_pbes1_iterations_huge",
         [](auto& d) { return write(d, "k1.p8", p8_pbes1_with_iterations(m().key.get(), kPass, kHuge)); },
         kRefusedWork},
        {"p8_pbes1_iterations_huge_pem",
         [](auto& d) {
             return write(d, "k1.pem",
                          pem_armour("ENCRYPTED PRIVATE KEY", p8_pbes1_with_iterations(m().key.get(), kPass, kHuge)));
         },
         kRefusedWork},
        {"p8_pbes2_iterations_huge",
         [](auto& d) { return write(d, "k2.p8", p8_pbes2_with_iterations(m().key.get(), kPass, kHuge)); },
         kRefusedWork},
        {"p8_pbes2_iterations_cap_plus_one",
         [](auto& d) { return write(d, "k3.p8", p8_pbes2_with_iterations(m().key.get(), kPass, kJustTooMany)); },
         kRefusedWork},
        {"p8_pbes2_iterations_beyond_64_bits",
         [](auto& d) { return write(d, "k4.p8", p8_pbes2_with_iterations(m().key.get(), kPass, kBeyond64Bits)); },
         kRefusedWork},
        {"p8_pbes2_iterations_negative",
         [](auto& d) { return write(d, "k5.p8", p8_pbes2_with_iterations(m().key.get(), kPass, kNegative)); },
         kInvalidWork},
        {"p8_pbes2_iterations_zero",
         [](auto& d) { return write(d, "k6.p8", p8_pbes2_with_iterations(m().key.get(), kPass, kZero)); },
         kInvalidWork},
        // scrypt: memory (25 MiB) kept under OpenSSL's own 32 MiB limit while the work asked for is
        // minutes of CPU; OpenSSL itself would run it.
        {"p8_scrypt_minutes_of_work",
         [](auto& d) { return write(d, "k7.p8", p8_scrypt(m().key.get(), kPass, 1u << 16, 2, 1u << 15)); },
         kRefusedWork},

        // Work per file: each bag within the cap, all of them together beyond it. Refused from the
        // parameters before any derivation, so before anybody is asked for a pass phrase.
        {"p12_four_key_bags_of_3_million_iterations",
         [](auto& d) {
             return write(d, "bags.p12",
                          p12_with_key_bag_iterations(m().key.get(), m().cert.get(), kPass, "3000000", 4));
         },
         kRefusedWork},
        // Memory: 900 MiB of zeros is refused by its first bytes, so it fits in 256 MiB; a PEM header in
        // front of 512 MiB is read, and the failed allocation is said to be one.
        {"zeros_900_mib_in_256_mib",
         [](auto& d) {
             make_sparse(d / "zeros.cer", 900ull << 20);
             return d / "zeros.cer";
         },
         kDamaged, false, 256ul << 20},
        {"pem_header_before_512_mib_in_256_mib",
         [](auto& d) {
             make_sparse(d / "big.pem", 512ull << 20);
             std::string header = "-----BEGIN CERTIFICATE-----\n";
             FILE* f = std::fopen((d / "big.pem").c_str(), "r+");
             std::fwrite(header.data(), 1, header.size(), f);
             std::fclose(f);
             return d / "big.pem";
         },
         refused(K::OutOfMemory), false, 256ul << 20},

        // Damaged encodings: refused, and nobody is asked for a pass phrase for them.
        {"deep_nesting_der", [](auto& d) { return write(d, "deep.der", nested_sequences(100'000, false)); }, kDamaged},
        {"deep_nesting_indefinite", [](auto& d) { return write(d, "deepi.der", nested_sequences(100'000, true)); },
         kDamaged},
        {"deep_nesting_in_pem_certificate",
         [](auto& d) { return write(d, "deep.pem", pem_armour("CERTIFICATE", nested_sequences(100'000, false))); },
         kDamaged},
        {"deep_nesting_in_pem_pkcs7",
         [](auto& d) { return write(d, "deep.p7", pem_armour("PKCS7", nested_sequences(100'000, true))); }, kDamaged},
        {"deep_nesting_in_pem_encrypted_key",
         [](auto& d) {
             return write(d, "deepk.pem", pem_armour("ENCRYPTED PRIVATE KEY", nested_sequences(10'000, false)));
         },
         kDamaged},
        {"length_beyond_file_2_pow_62",
         [](auto& d) { return write(d, "len62.der", sequence_claiming(1ull << 62, 16)); }, kDamaged},
        {"length_beyond_file_2_gib", [](auto& d) { return write(d, "len31.der", sequence_claiming(0x7FFFFFFF, 16)); },
         kDamaged},
        {"certificate_length_raised",
         [](auto& d) { return write(d, "raised.cer", with_outer_length_raised(cert_der(), 1000)); }, kDamaged},
        {"unterminated_indefinite",
         [](auto& d) {
             qfix::Bytes b;
             for (int i = 0; i < 1000; ++i) b.insert(b.end(), {0x30, 0x80});
             return write(d, "open.der", b);
         },
         kDamaged},
        {"certificate_truncated_to_1", [](auto& d) { return write(d, "t1.cer", truncated(cert_der(), 1)); }, kDamaged},
        {"certificate_truncated_to_10", [](auto& d) { return write(d, "t10.cer", truncated(cert_der(), 10)); },
         kDamaged},
        {"certificate_truncated_to_half",
         [](auto& d) { return write(d, "th.cer", truncated(cert_der(), cert_der().size() / 2)); }, kDamaged},
        {"certificate_missing_last_byte",
         [](auto& d) { return write(d, "tl.cer", truncated(cert_der(), cert_der().size() - 1)); }, kDamaged},
        {"p12_truncated_to_half",
         [](auto& d) { return write(d, "th.p12", truncated(good_p12(), good_p12().size() / 2)); }, kDamaged},
        {"p8_encrypted_truncated",
         [](auto& d) { return write(d, "th.p8", truncated(good_p8_encrypted(), good_p8_encrypted().size() - 7)); },
         kDamaged},
        {"pem_garbage_body",
         [](auto& d) {
             return write(
                 d, "garbage.pem",
                 std::string("-----BEGIN CERTIFICATE-----\n%%% not base64 at all %%%\n-----END CERTIFICATE-----\n"));
         },
         kDamaged},
        {"pem_random_body",
         [](auto& d) { return write(d, "random.pem", pem_armour("CERTIFICATE", qfix::Bytes(3000, 0xA5))); }, kDamaged},
        {"pem_no_end_line",
         [](auto& d) {
             std::string pem = cert_pem();
             return write(d, "noend.pem", pem.substr(0, pem.find("-----END")));
         },
         kDamaged},
        {"pem_end_label_differs",
         [](auto& d) {
             std::string pem = cert_pem();
             pem.replace(pem.find("END CERTIFICATE"), 15, "END X509 CRL");
             return write(d, "mixed.pem", pem);
         },
         kDamaged},
        {"pem_one_line_of_8_mib",
         [](auto& d) { return write(d, "line.pem", "-----BEGIN PKCS7-----\n" + std::string(8 << 20, 'A')); }, kDamaged},
        {"pem_encrypted_key_garbage_dek_info",
         [](auto& d) {
             return write(d, "dek.pem",
                          std::string("-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\n"
                                      "DEK-Info: DES-EDE3-CBC,ZZZZ\n\nAAAA\n-----END RSA PRIVATE KEY-----\n"));
         },
         kDamaged},

        // Many certificates: beyond the cap, refused before they are parsed; up to it, read whole.
        {"p7_with_100000_copies",
         [](auto& d) { return write(d, "many.p7b", p7_with_copies(m().cert.get(), kManyCerts)); },
         refused(K::TooLarge)},
        {"p7_pem_with_100000_copies",
         [](auto& d) { return write(d, "many.p7", pem_armour("PKCS7", p7_with_copies(m().cert.get(), kManyCerts))); },
         refused(K::TooLarge)},
        {"p12_with_100000_copies",
         [](auto& d) { return write(d, "many.p12", p12_with_copies(m().cert.get(), kManyCerts)); },
         refused(K::TooLarge)},
        {"p7_with_one_more_than_the_cap",
         [](auto& d) { return write(d, "cap1.p7b", p7_with_copies(m().cert.get(), kCap + 1)); }, refused(K::TooLarge)},
        {"p12_with_one_more_than_the_cap",
         [](auto& d) { return write(d, "cap1.p12", p12_with_copies(m().cert.get(), kCap + 1)); }, refused(K::TooLarge)},
        {"p7_indefinite_lengths_with_one_more_than_the_cap",
         [](auto& d) { return write(d, "capi.p7b", p7_with_copies(m().cert.get(), kCap + 1, true)); },
         refused(K::TooLarge)},
        {"p7_indefinite_lengths_with_100_copies",
         [](auto& d) { return write(d, "ber.p7b", p7_with_copies(m().cert.get(), 100, true)); }, accepted(100)},
        {"crl_of_3000_entries_damaged_deep_inside", [](auto& d) { return write(d, "big.crl", big_crl(true)); },
         kDamaged},
        {"p7_of_2000_certificates_damaged_deep_inside",
         [](auto& d) { return write(d, "big.p7b", big_bundle_damaged()); }, kDamaged},
        {"p7_chain_of_the_cap_in_worst_order",
         [](auto& d) { return write(d, "chain.p7b", p7_with_long_chain_reversed(kCap)); }, accepted(kCap)},

        // Controls: the same kinds of file, sound, are read.
        {"control_certificate", [](auto& d) { return write(d, "good.cer", cert_der()); }, accepted(1)},
        {"control_crl_of_3000_entries", [](auto& d) { return write(d, "big.crl", big_crl(false)); }, accepted(0)},
        {"control_p12", [](auto& d) { return write(d, "good.p12", good_p12()); }, accepted(1), true},
        {"control_p8_encrypted", [](auto& d) { return write(d, "good.p8", good_p8_encrypted()); }, accepted(0), true},
    };
}

class HostileRead : public ::testing::TestWithParam<Row> {};

TEST_P(HostileRead, ThroughTheDocument) {
    const Row& row = GetParam();
    if (row.memory_limit && !kMemoryLimitsWork) GTEST_SKIP() << "no memory limits under this build's sanitizer";
    qfix::TempDir dir;
    fs::path input = row.make(dir.path());
    qfix::ScriptedPassProvider pass({kPass, kPass});
    CVortlaneDoc doc;
    doc.m_passSource = pass.source();

    if (row.memory_limit) {
        ChildOptions limited;
        limited.memory_limit = row.memory_limit;
        ChildResult r = run_forked(
            [&] {
                const ReadResult read = doc.Read(input.c_str());
                return read.accepted() ? 0 : 10 + static_cast<int>(read.refusal.kind);
            },
            limited);
        ASSERT_EQ(r.signal, 0) << r.err;
        EXPECT_EQ(r.exit_code, row.expect.refused ? 10 + static_cast<int>(*row.expect.refused) : 0) << r.err;
        return;
    }
    const ReadResult read = doc.Read(input.c_str());
    const BOOL ok = read.accepted();

    if (row.expect.refused) {
        EXPECT_FALSE(ok);
        const auto kinds = acceptable(row.expect);
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), read.refusal.kind), kinds.end())
            << static_cast<int>(read.refusal.kind) << " " << read.refusal.detail;
        EXPECT_EQ(doc.m_pBags->first, nullptr) << "a refused file added something";
    } else {
        ASSERT_TRUE(ok) << "reason " << static_cast<int>(read.refusal.kind);
        if (row.expect.cert_bags >= 0) {
            EXPECT_EQ(count_bags(doc, BAG_CERT), row.expect.cert_bags);
        }
        CString log;
        doc.BuildChain(&log);
        EXPECT_FALSE(log.empty());
    }
    if (!row.may_ask_pass) {
        EXPECT_TRUE(pass.requests().empty()) << "asked for a pass phrase";
    }
}

TEST_P(HostileRead, ThroughTheCommandLine) {
    if (!cli_path()) GTEST_SKIP() << "this build has no command line";
    const Row& row = GetParam();
    qfix::TempDir dir;
    fs::path input = row.make(dir.path());

    if (row.memory_limit && !kMemoryLimitsWork) GTEST_SKIP() << "no memory limits under this build's sanitizer";
    ChildOptions limits;
    limits.memory_limit = row.memory_limit;

    ChildResult r = run_cli({"--dry-run", "--quiet", "--passin", "pass:" + kPass, input.string()}, limits);

    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    // The one input refused, nothing was accepted: "nothing written" even on a dry run.
    EXPECT_EQ(r.exit_code, row.expect.refused ? 1 : 0) << r.err;
    if (row.expect.refused) {
        bool found = false;
        for (KxReadFailure kind : acceptable(row.expect))
            found = found || contains(r.err, "skipped: " + input.string() + " (" + reason_text(kind));
        EXPECT_TRUE(found) << "want the reason " << reason_text(*row.expect.refused) << "\ngot: " << r.err;
    } else {
        EXPECT_FALSE(contains(r.err, "skipped:")) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileRead, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hostile
