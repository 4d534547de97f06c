/*
 * Checks the settings store against real files: sections set in one run come back after a reset
 * and a load, damaged files are set aside, and a failed save leaves the old file whole. The
 * settings are static state shared by the whole process, so the fixture resets them before and
 * after each test and gives each test a temporary directory of its own. A test loads from that
 * directory, sets sections, saves, then looks at both the return values and the files on disk.
 */
#include "engine/store/Settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/Log.h"

namespace {

namespace fs = std::filesystem;
using engine::Settings;

std::string ReadFile(const fs::path& p) {
    // Binary mode gives the bytes exactly as they are on disk, with no line-ending translation to
    // hide a difference.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the X's in place, so the pattern has to be a writable string and not a
        // literal.
        std::string pattern = (fs::temp_directory_path() / "ballarena-settings-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
        Settings::Reset();
    }
    void TearDown() override {
        Settings::Reset();
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path File() const { return dir_ / Settings::FileName(); }
    fs::path dir_;
};

TEST_F(SettingsTest, ASectionWrittenInOneRunIsReadInTheNext) {
    Settings::Load(dir_.string());
    EXPECT_EQ(Settings::Section("window"), nullptr);  // first run: nothing yet
    Settings::SetSection("window", {{"width", 720}, {"height", 1280}, {"fullscreen", true}});
    Settings::SetSection("quality", {{"preset", "low"}});
    std::string error;
    ASSERT_TRUE(Settings::Save(&error)) << error;

    // Dropping the state in memory stands in for a restart: what is found after the next Load can
    // only have come from the file.
    Settings::Reset();
    Settings::Load(dir_.string());
    const nlohmann::json* w = Settings::Section("window");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ((*w)["width"], 720);
    EXPECT_EQ((*w)["height"], 1280);
    EXPECT_EQ((*w)["fullscreen"], true);
    ASSERT_NE(Settings::Section("quality"), nullptr);  // another owner's section kept alongside
    EXPECT_EQ((*Settings::Section("quality"))["preset"], "low");
    EXPECT_FALSE(fs::exists(dir_ / "settings.json.new"));
}

// A hand-edited or half-written file must neither crash the game nor be lost.
TEST_F(SettingsTest, AFileThatIsNotAnObjectIsMovedAsideAndTheRunStartsFresh) {
    // Among these are cut-off JSON, valid JSON with an array at the top, and bytes that are not
    // UTF-8. The order matters: it decides the number in the moved file's name, so the array ends
    // up in corrupt-2.
    for (const char* text : {"{\"window\": ", "[1, 2]", "", "\xff\xfe"}) {
        SCOPED_TRACE(text);
        std::ofstream(File(), std::ios::binary) << text;
        // Made anew in each pass, so the count of one error below is for this file alone.
        engine::LogCapture log;
        Settings::Load(dir_.string());
        EXPECT_EQ(Settings::Section("window"), nullptr);
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_NE(log.Errors()[0].find("moved aside to"), std::string::npos) << log.Errors()[0];
        EXPECT_FALSE(fs::exists(File()));
        Settings::SetSection("window", {{"width", 800}});
        ASSERT_TRUE(Settings::Save());
        EXPECT_TRUE(fs::exists(File()));
        fs::remove(File());
    }
    // Each bad file kept under its own name, none written over.
    for (int n = 1; n <= 4; ++n)
        EXPECT_TRUE(fs::exists(dir_ / ("settings.json.corrupt-" + std::to_string(n)))) << n;
    EXPECT_EQ(ReadFile(dir_ / "settings.json.corrupt-2"), "[1, 2]");
}

TEST_F(SettingsTest, ASectionOfTheWrongShapeReadsAsMissing) {
    // The file as a whole is a valid object. Only "window" holds a number where an object is
    // expected, and that must not take "quality" down with it.
    std::ofstream(File()) << R"({"window": 5, "quality": {"preset": "high"}})";
    Settings::Load(dir_.string());
    EXPECT_EQ(Settings::Section("window"), nullptr);
    EXPECT_NE(Settings::Section("quality"), nullptr);
}

TEST_F(SettingsTest, NothingChangedOrNoDataDirectoryWritesNothing) {
    Settings::Load(dir_.string());
    EXPECT_TRUE(Settings::Save());
    EXPECT_FALSE(fs::exists(File()));  // an unchanged run leaves no file

    std::ofstream(File()) << R"({"window": {"width": 640}})";
    Settings::Load(dir_.string());
    Settings::SetSection("window", {{"width", 640}});  // the same value
    // Read after SetSection and just before Save, so only the save could move it.
    const auto before = fs::last_write_time(File());
    EXPECT_TRUE(Settings::Save());
    EXPECT_EQ(fs::last_write_time(File()), before);

    Settings::Load("");
    Settings::SetSection("window", {{"width", 1}});
    EXPECT_TRUE(Settings::Save());  // kept for the run only
    EXPECT_EQ((*Settings::Section("window"))["width"], 1);
}

TEST_F(SettingsTest, AFileThatCannotBeReplacedIsReportedAndLeftAsItWas) {
    std::ofstream(File()) << R"({"window": {"width": 640}})";
    Settings::Load(dir_.string());
    Settings::SetSection("window", {{"width", 800}});
    // The temporary's name taken by a directory: the new file cannot be written.
    fs::create_directory(dir_ / "settings.json.new");
    std::string error;
    EXPECT_FALSE(Settings::Save(&error));
    EXPECT_NE(error.find("settings.json.new"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(File()), R"({"window": {"width": 640}})");
}

}  // namespace
