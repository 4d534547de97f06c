// scripts/install-deps against stand-ins for dpkg-query, apt-get and sudo (first on PATH), so
// that nothing is installed: it does nothing when every package is there, installs exactly the
// missing ones otherwise, and fails when it cannot.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const char* const kScript = BALLARENA_SOURCE_DIR "/scripts/install-deps";

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteTool(const fs::path& p, const std::string& body) {
    std::ofstream(p) << "#!/bin/sh\n" << body;
    fs::permissions(p, fs::perms::all);
}

class InstallDeps : public ::testing::Test {
protected:
    struct Run {
        int status = -1;
        std::string out, err, calls;  // calls: what apt-get and sudo were asked, one line each
    };

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ballarena-deps-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
        // Open to every user: the non-root cases run as nobody.
        fs::permissions(dir_, fs::perms::all);
        bin_ = dir_ / "bin";
        fs::create_directory(bin_);
        fs::permissions(bin_, fs::perms::all);
        // Only bash and env from the system: PATH holds nothing else, so no real apt-get or sudo
        // is reached.
        fs::create_symlink("/bin/bash", bin_ / "bash");
        fs::create_symlink("/usr/bin/env", bin_ / "env");
        // Like the real one: a line per package it knows, nothing for the others (and status 1).
        WriteTool(bin_ / "dpkg-query",
                  "status=0\n"
                  "for p in \"$@\"; do\n"
                  "  case \"$p\" in -*) continue ;; esac\n"
                  "  case \" $FAKE_ABSENT \" in *\" $p \"*) echo \"no packages found matching $p\" "
                  ">&2; status=1; "
                  "continue ;; esac\n"
                  "  case \" $FAKE_CONFIG_ONLY \" in *\" $p \"*) echo \"$p config-files\"; "
                  "continue ;; esac\n"
                  "  echo \"$p:amd64 installed\"\n"
                  "done\n"
                  "exit $status\n");
        // Fails the command named by FAKE_APT_FAIL (update, install).
        WriteTool(bin_ / "apt-get",
                  "echo \"apt-get $*\" >>\"$FAKE_LOG\"\n"
                  "[ \"$1\" = \"$FAKE_APT_FAIL\" ] && exit 100\n"
                  "exit 0\n");
        std::ofstream(dir_ / "calls").close();
        fs::permissions(dir_ / "calls", fs::perms::all);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void WithSudo() { WriteTool(bin_ / "sudo", "echo \"sudo $*\" >>\"$FAKE_LOG\"\nexec \"$@\"\n"); }

    // `env` is extra VAR=value words; asNobody runs the script as an unprivileged user.
    Run Install(const std::string& env, bool asNobody = false) {
        // setpriv and env come from the system; the script's PATH holds only the stand-ins.
        const std::string as =
            asNobody ? "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
        const std::string line = "cd '" + dir_.string() + "' && " + as + "/usr/bin/env -i PATH='" +
                                 bin_.string() + "' FAKE_LOG='" + (dir_ / "calls").string() + "' " +
                                 env + " '" + kScript + "' >out 2>err";
        const int raw = std::system(line.c_str());
        Run r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = ReadFile(dir_ / "out");
        r.err = ReadFile(dir_ / "err");
        r.calls = ReadFile(dir_ / "calls");
        return r;
    }
    bool CanRunAsNobody() const { return geteuid() == 0 && fs::exists("/usr/bin/setpriv"); }

    fs::path dir_, bin_;
};

TEST_F(InstallDeps, DoesNothingWhenEveryPackageIsInstalled) {
    const Run r = Install("");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.calls, "") << "apt-get or sudo was run";
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

TEST_F(InstallDeps, InstallsExactlyWhatIsMissing) {
    // Unknown to dpkg, and removed with only its configuration left: both count as missing.
    const std::string env = "FAKE_ABSENT='xdotool libgmock-dev' FAKE_CONFIG_ONLY='librecast-dev'";
    const std::string install = "apt-get install -y librecast-dev libgmock-dev xdotool\n";
    if (geteuid() == 0) {
        const Run r = Install(env);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.calls, "apt-get update\n" + install);
        EXPECT_NE(r.err.find("installing librecast-dev libgmock-dev xdotool"), std::string::npos)
            << r.err;
    }
    if (geteuid() != 0 || CanRunAsNobody()) {
        WithSudo();
        std::ofstream(dir_ / "calls", std::ios::trunc).close();
        const Run r = Install(env, geteuid() == 0);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.calls,
                  "sudo env DEBIAN_FRONTEND=noninteractive apt-get update\napt-get update\n"
                  "sudo env DEBIAN_FRONTEND=noninteractive " +
                      install + install);
    }
}

TEST_F(InstallDeps, AFailedUpdateOrInstallFailsTheScript) {
    if (geteuid() != 0) WithSudo();
    for (const char* step : {"update", "install"}) {
        SCOPED_TRACE(step);
        std::ofstream(dir_ / "calls", std::ios::trunc).close();
        const Run r = Install(std::string("FAKE_ABSENT='xvfb' FAKE_APT_FAIL=") + step);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.calls.find(std::string("apt-get ") + step), std::string::npos) << r.calls;
    }
}

TEST_F(InstallDeps, WithoutRootOrSudoItSaysWhatToInstall) {
    if (geteuid() == 0 && !CanRunAsNobody()) GTEST_SKIP() << "cannot run as another user here";
    const Run r = Install("FAKE_ABSENT='xvfb xauth'", geteuid() == 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.calls, "") << "nothing may be attempted without root";
    EXPECT_NE(r.err.find("apt-get install xvfb xauth"), std::string::npos) << r.err;
}

}  // namespace
