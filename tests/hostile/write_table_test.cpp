// Output faults, one row each: a write that cannot happen says "cannot write" and loses nothing (an
// existing file stays byte for byte, no temporary file is left); a write onto an input replaces it whole.
// Every row runs for three forms, through the document and through the command line.
#include "doc/input_route.h"
#include "tests/hostile/crafted_files.h"
#include "tests/hostile/hostile_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <functional>

namespace hostile {
namespace {

struct Form {
    const char* name;
    int index;
    const char* cli;
};
const Form kForms[] = {
    {"Certificate", FORM_CERTIFICATE, "cert"},
    {"PKCS12", FORM_PKCS12, "p12"},
    {"PrivateKey", FORM_PRIVATE_KEY, "key"},
};

const std::string kOldContent = "an existing file that must survive\n";

struct Paths {
    fs::path dir;    // everything of the row lives here; compared before and after
    fs::path input;  // the chain's PKCS#12
};

struct Row {
    const char* name;
    std::function<fs::path(const Paths&)> target;  // prepares the obstacle, returns the output path
    bool written;                                  // the write is expected to succeed
    const char* reason;                            // why not, as the log says it in brackets
    std::optional<unsigned long> file_size_limit;  // the write fails half-way past this many bytes
    bool unprivileged = false;                     // the directory is read-only for the writer
    bool through_cli = true;
    // Where the bytes land when that is not the target itself (a link is written through); the names
    // the write removes (our stale temporaries).
    std::function<fs::path(const Paths&)> lands = nullptr;
    std::vector<std::string> removed = {};
};

// A temporary of `target` as a writer that died would have left it, `age_seconds` old.
void leave_temporary(const fs::path& target, const std::string& suffix, int age_seconds) {
    fs::path tmp = target.parent_path() / ("." + target.filename().string() + ".tmp-" + suffix);
    qfix::write_text(tmp, "half a key");
    fs::last_write_time(tmp, fs::file_time_type::clock::now() - std::chrono::seconds(age_seconds));
}

// A directory the writer may not change. As root, permission bits do not bind: the writer then runs
// as "nobody" (the row's `unprivileged`), which needs the way to the directory open to others.
fs::path read_only_dir_with_file(const Paths& s) {
    fs::path ro = s.dir / "read-only";
    fs::create_directory(ro);
    qfix::write_text(ro / "out", kOldContent);
    fs::permissions(s.dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(s.input,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
    return ro / "out";
}

std::vector<Row> rows() {
    const char* not_regular = "not a regular file";
    return {
        {"missing_directory", [](const Paths& s) { return s.dir / "no-such-dir" / "out"; }, false,
         "no such file or directory", std::nullopt},
        {"parent_is_a_regular_file",
         [](const Paths& s) {
             qfix::write_text(s.dir / "plain", kOldContent);
             return s.dir / "plain" / "out";
         },
         false, "not a directory", std::nullopt},
        {"target_is_a_directory",
         [](const Paths& s) {
             fs::create_directory(s.dir / "out");
             qfix::write_text(s.dir / "out" / "inside", kOldContent);
             return s.dir / "out";
         },
         false, not_regular, std::nullopt},
        {"target_is_a_fifo",
         [](const Paths& s) {
             make_fifo(s.dir / "out");
             return s.dir / "out";
         },
         false, not_regular, std::nullopt},
        // A character device like /dev/null, made in the row's own folder (where that is allowed).
        {"target_is_a_device",
         [](const Paths& s) {
             if (mknod((s.dir / "out").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) make_fifo(s.dir / "out");
             return s.dir / "out";
         },
         false, not_regular, std::nullopt},
        // Standard output is a pipe here: the pipe stays, nothing lands in a file called /dev/stdout.
        {"target_is_dev_stdout", [](const Paths&) { return fs::path("/dev/stdout"); }, false, not_regular,
         std::nullopt},
        {"dangling_symlink",
         [](const Paths& s) {
             fs::create_symlink(s.dir / "nowhere", s.dir / "out");
             return s.dir / "out";
         },
         false, "dangling symbolic link", std::nullopt},
        {"read_only_directory", read_only_dir_with_file, false, "permission denied", std::nullopt, true},
        {"write_fails_half_way",
         [](const Paths& s) {
             qfix::write_text(s.dir / "out", kOldContent);
             return s.dir / "out";
         },
         false, "file too large", 64},
        {"onto_the_input_failing_half_way", [](const Paths& s) { return s.input; }, false, "file too large", 64},
        {"empty_name", [](const Paths&) { return fs::path(); }, false, "no such file or directory", std::nullopt, false,
         false},
        {"onto_the_input", [](const Paths& s) { return s.input; }, true, nullptr, std::nullopt},
        {"over_an_existing_file",
         [](const Paths& s) {
             qfix::write_text(s.dir / "out", kOldContent);
             return s.dir / "out";
         },
         true, nullptr, std::nullopt},
        // Written through: the link stays, the file it points to (in another folder) is replaced.
        {"symlink_to_a_file",
         [](const Paths& s) {
             fs::create_directory(s.dir / "real");
             qfix::write_text(s.dir / "real" / "file", kOldContent);
             fs::create_symlink(s.dir / "real" / "file", s.dir / "out");
             return s.dir / "out";
         },
         true, nullptr, std::nullopt, false, true, [](const Paths& s) { return s.dir / "real" / "file"; }},
        // A writer killed two hours ago left a temporary: it goes; one of a writer still at work stays.
        {"stale_temporary_beside",
         [](const Paths& s) {
             leave_temporary(s.dir / "out", "Stale1", 7200);
             leave_temporary(s.dir / "out", "Fresh1", 60);
             return s.dir / "out";
         },
         true,
         nullptr,
         std::nullopt,
         false,
         true,
         nullptr,
         {".out.tmp-Stale1"}},
    };
}

struct Case {
    Row row;
    Form form;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.row.name << " " << c.form.name; }
std::vector<Case> cases() {
    std::vector<Case> all;
    for (const Row& r : rows())
        for (const Form& f : kForms) all.push_back({r, f});
    return all;
}

class HostileWrite : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        setup_.dir = dir_.path();
        setup_.input = dir_.file("input.p12");
        qfix::write_bytes(setup_.input, chain_materials().p12);
        target_ = GetParam().row.target(setup_);
        before_ = snapshot(setup_.dir);
    }

    ChildOptions conditions() const {
        ChildOptions o;
        o.file_size_limit = GetParam().row.file_size_limit;
        if (GetParam().row.unprivileged && geteuid() == 0) o.user = unprivileged_user();
        return o;
    }

    // What must hold after the write, whichever way it was asked for.
    void check_outcome(bool wrote, const std::string& log) {
        const Row& row = GetParam().row;
        if (!row.written) {
            EXPECT_FALSE(wrote);
            const std::string line = "Output Failed ... cannot write " + target_.string() + " (" + row.reason + ")";
            EXPECT_TRUE(contains(log, line + "\r\n") || contains(log, line + "\n")) << log;
            EXPECT_EQ(snapshot(setup_.dir), before_) << "a failed write changed the directory";
            return;
        }
        EXPECT_TRUE(wrote) << log;
        Snapshot after = snapshot(setup_.dir);
        std::string name = fs::relative(row.lands ? row.lands(setup_) : target_, setup_.dir).string();
        ASSERT_TRUE(after.count(name) && after[name]);
        EXPECT_NE(after[name], before_[name]) << "the target was not replaced";
        after.erase(name);
        before_.erase(name);
        for (const std::string& gone : row.removed) {
            EXPECT_EQ(after.count(gone), 0u) << gone << " is still there";
            before_.erase(gone);
        }
        EXPECT_EQ(after, before_) << "the write left something beside the target";
    }

    qfix::TempDir dir_;
    Paths setup_;
    fs::path target_;
    Snapshot before_;
};

TEST_P(HostileWrite, ThroughTheDocument) {
    const Case& c = GetParam();
    if (c.row.unprivileged && geteuid() == 0 && !unprivileged_user()) GTEST_SKIP() << "no unprivileged user";
    qfix::ScriptedPassProvider pass({kInputPass, kOutputPass, kOutputPass});
    CVortlaneDoc doc;
    doc.m_passSource = pass.source();
    CString log;
    ASSERT_TRUE(OpenInput(doc, setup_.input.string(), &log).accepted);
    doc.m_nOutputForm = c.form.index;
    before_ = snapshot(setup_.dir);

    // The write runs in a child so that the file-size limit and the user apply to it alone; the child
    // hands back the log on its standard output.
    ChildResult r = run_forked(
        [&] {
            CString out;
            int wrote = doc.WriteOutput(target_.string(), 0, &out);
            fwrite(out.data(), 1, out.size(), stdout);
            fflush(stdout);
            return wrote ? 0 : 1;
        },
        conditions());

    ASSERT_FALSE(r.timed_out);
    ASSERT_EQ(r.signal, 0) << r.err;
    ASSERT_TRUE(r.exit_code == 0 || r.exit_code == 1) << r.exit_code << r.err;
    check_outcome(r.exit_code == 0, r.out);
}

TEST_P(HostileWrite, ThroughTheCommandLine) {
    const Case& c = GetParam();
    if (!cli_path()) GTEST_SKIP() << "this build has no command line";
    if (!c.row.through_cli) GTEST_SKIP() << "not a case the command line can be given";
    if (c.row.unprivileged && geteuid() == 0) {
        if (!unprivileged_user()) GTEST_SKIP() << "no unprivileged user";
        ChildOptions as_nobody;
        as_nobody.user = unprivileged_user();
        if (run_cli({"--version"}, as_nobody).exit_code != 0)
            GTEST_SKIP() << "the unprivileged user cannot run the build";
    }

    ChildResult r = run_cli({"-f", c.form.cli, "--passin", "pass:" + kInputPass, "--passout", "pass:" + kOutputPass,
                             "-o", target_.string(), setup_.input.string()},
                            conditions());

    ASSERT_FALSE(r.timed_out);
    ASSERT_EQ(r.signal, 0) << r.err;
    ASSERT_TRUE(r.exit_code == 0 || r.exit_code == 1) << r.exit_code << r.err;
    check_outcome(r.exit_code == 0, r.out);
}

// "-o -": the output goes down standard output (a key in clear too: the user asked for it), the log to
// standard error, and no file appears.
TEST(HostileWriteDash, OutputGoesToStandardOutputAndTheLogToStandardError) {
    if (!cli_path()) GTEST_SKIP() << "this build has no command line";
    qfix::TempDir dir;
    qfix::write_bytes(dir.file("input.p12"), chain_materials().p12);
    const Snapshot before = snapshot(dir.path());

    ChildOptions in_dir;
    in_dir.cwd = dir.path();
    ChildResult r =
        run_cli({"-f", "key", "-c", "none", "--passin", "pass:" + kInputPass, "-o", "-", "input.p12"}, in_dir);

    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("-----BEGIN RSA PRIVATE KEY-----\n", 0), 0u) << r.out;
    EXPECT_TRUE(contains(r.err, "Output Private Key file:")) << r.err;
    EXPECT_EQ(snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileWrite, ::testing::ValuesIn(cases()), [](const auto& info) {
    return std::string(info.param.row.name) + "_" + info.param.form.name;
});

}  // namespace
}  // namespace hostile
