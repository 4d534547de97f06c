#pragma once

// Runs the real `ballarena` binary (BALLARENA_BINARY, a compile definition of the test) the way a
// person does from a shell: from a fresh directory of the test's own, so nothing a run leaves
// behind lands in the source tree, with its exit status, standard output and standard error
// kept. A status of -1 means the process did not exit by itself (a signal).

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace binaryrun {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Run {
    int status = -1;
    std::string out, err;
};

// A test with a temporary directory of its own (removed at its end) to run the binary in.
class BinaryTest : public ::testing::Test {
protected:
    explicit BinaryTest(std::string prefix) : prefix_(std::move(prefix)) {}
    // Named here so that it hides testing::Test::Run in the tests' scope.
    using Run = binaryrun::Run;

    fs::path dir;

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / (prefix_ + "-XXXXXX")).string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << "no temporary directory";
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    // Runs `script` with sh from the test's directory, stopping at the first command that fails;
    // $BIN names the binary. `tag` names the script and its output files there.
    Run Shell(const std::string& tag, const std::string& script) {
        const fs::path sh = dir / (tag + ".sh"), out = dir / (tag + ".out"),
                       err = dir / (tag + ".err");
        std::ofstream(sh) << "set -e\nexport BIN='" << BALLARENA_BINARY << "'\n" << script << "\n";
        const std::string cmd = "cd '" + dir.string() + "' && sh '" + sh.string() + "' >'" +
                                out.string() + "' 2>'" + err.string() + "'";
        const int raw = std::system(cmd.c_str());
        Run r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = ReadFile(out);
        r.err = ReadFile(err);
        return r;
    }

    // The binary with `args` (shell words); `env` (VAR=value ...) goes before it.
    Run Ballarena(const std::string& tag, const std::string& args, const std::string& env = "") {
        return Shell(tag, env + (env.empty() ? "" : " ") + "\"$BIN\" " + args);
    }

private:
    std::string prefix_;
};

}  // namespace binaryrun
