/*
 * Checks the static front to a key-value store: which store its calls reach, what they return when
 * there is none, and what happens when the store in use is destroyed. The tests own the stores and
 * only lend the front a pointer through Use. That pointer outlives a single test, so each test
 * leaves the front with no store attached.
 */
#include "engine/store/Store.h"

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/store/KeyValueStore.h"

namespace {

TEST(Store, WithoutAStoreReadsFindNothingAndWritesFailLoudly) {
    engine::Store::Use(nullptr);
    engine::LogCapture log;
    EXPECT_FALSE(engine::Store::HasKey("Save"));
    EXPECT_EQ(engine::Store::GetString("Save", "default"), "default");
    // Checked before the write, so the one error counted below must be the write's.
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_FALSE(engine::Store::SetString("Save", "x"));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("'Save'"), std::string::npos) << log.Errors()[0];
}

TEST(Store, ForwardsToTheStoreInUse) {
    auto store = engine::KeyValueStore::OpenInMemory();
    ASSERT_NE(store, nullptr);
    engine::Store::Use(store.get());
    EXPECT_EQ(engine::Store::Current(), store.get());
    EXPECT_TRUE(engine::Store::SetString("Save", "text"));
    EXPECT_TRUE(store->HasKey("Save"));
    EXPECT_TRUE(engine::Store::HasKey("Save"));
    EXPECT_EQ(engine::Store::GetString("Save", "default"), "text");
    EXPECT_EQ(engine::Store::GetString("Other", "default"), "default");
    engine::Store::Use(nullptr);
}

TEST(Store, ADestroyedStoreDetachesItself) {
    auto other = engine::KeyValueStore::OpenInMemory();
    {
        // The inner scope ends this store's life while it is still the one in use.
        auto store = engine::KeyValueStore::OpenInMemory();
        engine::Store::Use(store.get());
    }
    EXPECT_EQ(engine::Store::Current(), nullptr);
    EXPECT_FALSE(engine::Store::HasKey("Save"));

    // Destroying a store that is not the one in use leaves the current one alone.
    engine::Store::Use(other.get());
    engine::KeyValueStore::OpenInMemory().reset();
    EXPECT_EQ(engine::Store::Current(), other.get());
    engine::Store::Use(nullptr);
}

}  // namespace
