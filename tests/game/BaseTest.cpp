/*
 * Checks how the player's level, name and money travel between the static members of Base and one
 * JSON record stored under "Save". The values and the store are shared by the whole process, so
 * each case starts by building a GameWorld, which gives it initial values and an empty store.
 * Loading overwrites memory only from a record that is sound as a whole; a bad one is copied to
 * "Save.bad" and reported.
 */
#include "game/match/Base.h"

#include <gtest/gtest.h>

#include <string>

#include "GameTestSupport.h"
#include "engine/core/Log.h"
#include "engine/store/Store.h"

namespace {

using game::Base;
using namespace engine;

// An absent record is the normal first run: it is not logged as an error, not copied to "Save.bad"
// and not created by the load.
TEST(Base, FirstRunKeepsTheInitialValuesAndWritesNothing) {
    gametest::GameWorld world;
    LogCapture log;
    Base::OnLoad();
    EXPECT_EQ(Base::lvl, 0);
    EXPECT_EQ(Base::name, "Player");
    EXPECT_EQ(Base::money, 0);
    EXPECT_FALSE(Store::HasKey("Save"));
    EXPECT_FALSE(Store::HasKey("Save.bad"));
    EXPECT_TRUE(log.Errors().empty());
}

TEST(Base, SaveWritesTheCompactRecordInMemberOrder) {
    gametest::GameWorld world;
    Base::lvl = 3;
    Base::name = "Ann";
    Base::money = 120;
    Base::OnSave();
    const std::string text = Store::GetString("Save");
    EXPECT_EQ(text, R"({"lvl":3,"name":"Ann","money":120})");
    // The length confirms that there is no spacing: 8 characters up to the level, 13 for the name
    // member and 13 for the money member with the closing brace.
    EXPECT_EQ(text.size(), 34u);
}

TEST(Base, NicknamesRoundTripThroughTheStoredText) {
    struct Case {
        const char* nick;
        const char* stored;
    };
    // Quotes, backslashes and line breaks are escaped in the stored text, while letters outside
    // ASCII are written as they are.
    const Case cases[] = {
        {"say \"hi\"", R"({"lvl":1,"name":"say \"hi\"","money":-5})"},
        {"back\\slash", R"({"lvl":1,"name":"back\\slash","money":-5})"},
        {"", R"({"lvl":1,"name":"","money":-5})"},
        {"two\nlines", R"({"lvl":1,"name":"two\nlines","money":-5})"},
        {"Ёжик ∞", "{\"lvl\":1,\"name\":\"Ёжик ∞\",\"money\":-5}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nick);
        gametest::GameWorld world;
        Base::lvl = 1;
        Base::name = c.nick;
        Base::money = -5;
        Base::OnSave();
        EXPECT_EQ(Store::GetString("Save"), c.stored);
        // Wipes the members, so the checks below can pass only if the load brings the values back.
        Base::ResetToDefaults();
        Base::OnLoad();
        EXPECT_EQ(Base::name, c.nick);
        EXPECT_EQ(Base::lvl, 1);
        EXPECT_EQ(Base::money, -5);
    }
}

TEST(Base, LoadReplacesTheValuesInMemory) {
    gametest::GameWorld world;
    Store::SetString("Save", R"({"lvl":7,"name":"Zed","money":99})");
    Base::lvl = 1;
    Base::OnLoad();
    EXPECT_EQ(Base::lvl, 7);
    EXPECT_EQ(Base::name, "Zed");
    EXPECT_EQ(Base::money, 99);
}

TEST(Base, MissingMembersKeepTheirValuesAndUnknownOnesAreIgnored) {
    gametest::GameWorld world;
    LogCapture log;
    Base::name = "Kept";
    Base::money = 40;
    // The record lacks name and money and has two members Base does not know, one of them nested;
    // neither case makes it a bad record.
    Store::SetString("Save", R"({"lvl":2,"skin":"red","extra":{"a":[1]}})");
    Base::OnLoad();
    EXPECT_EQ(Base::lvl, 2);
    EXPECT_EQ(Base::name, "Kept");
    EXPECT_EQ(Base::money, 40);
    EXPECT_TRUE(log.Errors().empty());
}

TEST(Base, ABadRecordKeepsTheValuesAndIsKeptUnderSaveBad) {
    // Covers broken syntax, empty text, wrong types, a fraction, a number beyond the 32-bit range,
    // a root that is not an object, and text after the closing brace.
    const char* bad[] = {
        "not json",
        "",
        R"({"lvl":"three","name":"A","money":1})",
        R"({"lvl":1.5})",
        R"({"lvl":1,"name":7})",
        R"({"lvl":99999999999})",
        R"([1,"A",2])",
        R"({"lvl":1,"name":"A","money":1} trailing)",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        gametest::GameWorld world;
        LogCapture log;
        Base::lvl = 4;
        Base::name = "Mine";
        Base::money = 12;
        Store::SetString("Save", text);
        Base::OnLoad();
        // Nothing is taken over piecemeal: the record with level 1 and a numeric name has a usable
        // level, yet 4 stays.
        EXPECT_EQ(Base::lvl, 4);
        EXPECT_EQ(Base::name, "Mine");
        EXPECT_EQ(Base::money, 12);
        EXPECT_EQ(log.Errors().size(), 1u);
        // The fallback tells a missing copy from a copied empty record, which would otherwise both
        // read as empty text.
        EXPECT_EQ(Store::GetString("Save.bad", "<none>"), text);
        // The next save replaces the bad record; the copy stays.
        Base::OnSave();
        EXPECT_EQ(Store::GetString("Save"), R"({"lvl":4,"name":"Mine","money":12})");
        EXPECT_EQ(Store::GetString("Save.bad", "<none>"), text);
    }
}

TEST(Base, RaisedLevelSurvivesAReloadOnlyWhenNothingIsStored) {
    {
        // A win (level raised in memory), then the HUD's restart, with a record stored.
        gametest::GameWorld world;
        Store::SetString("Save", R"({"lvl":1,"name":"A","money":10})");
        Base::OnLoad();
        Base::lvl += 1;
        Base::money = 50;
        Base::OnLoad();
        // The raise to 2 and the 50 money were never saved, so the load puts back 1 and 10.
        EXPECT_EQ(Base::lvl, 1);
        EXPECT_EQ(Base::money, 10);
    }
    {
        // The same on a first run: nothing to read, the raised level stays.
        gametest::GameWorld world;
        Base::OnLoad();
        Base::lvl += 1;
        Base::OnLoad();
        // The level went from 0 to 1 in memory and no record exists to overwrite it.
        EXPECT_EQ(Base::lvl, 1);
        EXPECT_FALSE(Store::HasKey("Save"));
    }
}

TEST(Base, WithoutAStoreLoadFindsNothingAndSaveIsRefused) {
    gametest::GameWorld world;
    Store::Use(nullptr);
    LogCapture log;
    Base::lvl = 2;
    Base::OnLoad();
    EXPECT_EQ(Base::lvl, 2);
    Base::OnSave();
    // One error in all for a load and a save; the load with no store just keeps level 2.
    EXPECT_EQ(log.Errors().size(), 1u);
}

}  // namespace
