/*
 * Tests GMap against MapModel, a plain-vector account of the bucket count and iteration order the
 * map must reach after each insert and remove. It also checks GMap lookups, copies and position
 * errors, and walking and removing by position in GList. keysInOrder reads the order by walking
 * positions. The random tests compare that order and the bucket count to the model after every
 * step, with fixed seeds so a failure repeats.
 */
#include "VezizEvuvo/GContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::string> keysInOrder(const GMap<GString, int>& map)
{
    std::vector<std::string> keys;
    for (auto position = map.firstPosition(); position; position = map.nextPosition(position))
        keys.push_back(map.keyAt(position).toStdString());
    return keys;
}

// The layout rules restated over plain vectors: the iteration order, and per
// bucket the elements from the most recent one back.
class MapModel {
public:
    void insert(const std::string& key)
    {
        // A key already present changes neither the order nor the buckets, and never triggers a
        // rebuild.
        if (std::find(m_order.begin(), m_order.end(), key) != m_order.end())
            return;
        // Rebuilds before placing when the count exceeds two thirds of the buckets. With 17
        // buckets, 11 keys give 33 ≤ 34 and stay, while 12 give 36 > 34. So the 13th insertion
        // grows to 2·17 − 1 = 33 buckets and re-places every key in its old iteration order.
        if (3 * m_order.size() > 2 * m_bucketCount) {
            std::vector<std::string> order = m_order;
            m_bucketCount = 2 * m_bucketCount - 1;
            m_order.clear();
            m_buckets.assign(m_bucketCount, {});
            for (const std::string& existing : order)
                place(existing);
        }
        place(key);
    }

    void remove(const std::string& key)
    {
        // Removing leaves the other keys in the order they had; an absent key changes nothing.
        std::erase(m_order, key);
        for (auto& bucket : m_buckets)
            std::erase(bucket, key);
    }

    const std::vector<std::string>& order() const { return m_order; }
    size_t bucketCount() const { return m_bucketCount; }

private:
    void place(const std::string& key)
    {
        auto& bucket = m_buckets[GString(key).hash() % m_bucketCount];
        // A key opening a bucket goes to the front of the order. Any other key goes right after
        // its bucket's newest key, so each bucket's keys stay together, oldest first.
        if (bucket.empty())
            m_order.insert(m_order.begin(), key);
        else
            m_order.insert(std::find(m_order.begin(), m_order.end(), bucket.back()) + 1, key);
        bucket.push_back(key);
    }

    size_t m_bucketCount { 17 };
    std::vector<std::vector<std::string>> m_buckets { 17 };
    std::vector<std::string> m_order;
};

}

TEST(GMap, IterationOrderOfTheCacheIndexExample)
{
    GMap<GString, int> map;
    map["URL"] = 1;
    map["EXPIRY"] = 2;
    map["FILENAME"] = 3;
    // The expected order is the reverse of the insertion order.
    EXPECT_EQ(keysInOrder(map), (std::vector<std::string> { "FILENAME", "EXPIRY", "URL" }));
}

TEST(GMap, RebuildsTo33BucketsBeforeThe13thInsertion)
{
    GMap<GString, int> map;
    for (int i = 0; i < 12; ++i)
        map[GString::format("k%d", i)] = i;
    // Twelve keys stay at 17 buckets, and every value survives the rebuild.
    EXPECT_EQ(map.bucketCount(), 17);
    map["k12"] = 12;
    EXPECT_EQ(map.bucketCount(), 33);
    EXPECT_EQ(map.count(), 13);
    for (int i = 0; i <= 12; ++i)
        EXPECT_EQ(map.valueOr(GString::format("k%d", i), -1), i);
}

TEST(GMap, MatchesTheModelOnRandomInsertsAndRemoves)
{
    std::mt19937 random(20261216);
    for (int round = 0; round < 200; ++round) {
        GMap<GString, int> map;
        MapModel model;
        // Keys come from 60 names and one operation in four is a remove, so keys are often
        // repeated and removed.
        int operations = 1 + static_cast<int>(random() % 120);
        for (int i = 0; i < operations; ++i) {
            std::string key = "key" + std::to_string(random() % 60);
            if (random() % 4 == 0) {
                map.remove(GString(key));
                model.remove(key);
            } else {
                map[GString(key)] = i;
                model.insert(key);
            }
            ASSERT_EQ(keysInOrder(map), model.order()) << "round " << round << " step " << i;
            ASSERT_EQ(static_cast<size_t>(map.bucketCount()), model.bucketCount());
        }
        // Adding the same key to a copy and to the original must order them alike, so a copy must
        // carry the bucket layout, not only the elements.
        GMap<GString, int> copy = map;
        GString extra("another");
        copy[extra] = 0;
        map[extra] = 0;
        EXPECT_EQ(keysInOrder(copy), keysInOrder(map)) << "a copy goes on exactly like its original";
    }
}

TEST(GMap, CopiesOfSmallMapsGoOnByTheRules)
{
    // Small maps have no bucket array; a copy taken at any size, before or
    // after the map takes one, keeps its elements and goes on by the rules.
    std::mt19937 random(20261217);
    for (int round = 0; round < 100; ++round) {
        GMap<GString, int> map;
        MapModel model;
        // Fourteen steps over 20 names keep the map near its first rebuild; the four extra keys
        // added to each copy may carry it past.
        for (int i = 0; i < 14; ++i) {
            std::string key = "key" + std::to_string(random() % 20);
            if (random() % 5 == 0) {
                map.remove(GString(key));
                model.remove(key);
            } else {
                map[GString(key)] = i;
                model.insert(key);
            }
            GMap<GString, int> copy = map;
            MapModel copiedModel = model;
            ASSERT_EQ(copy.count(), map.count());
            for (const std::string& existing : model.order())
                ASSERT_EQ(copy.valueOr(GString(existing), -1), map.valueOr(GString(existing), -2));
            for (int more = 0; more < 4; ++more) {
                std::string added = "more" + std::to_string(random() % 30);
                copy[GString(added)] = more;
                copiedModel.insert(added);
            }
            ASSERT_EQ(keysInOrder(copy), copiedModel.order()) << "round " << round << " step " << i;
            ASSERT_EQ(static_cast<size_t>(copy.bucketCount()), copiedModel.bucketCount());
        }
    }
}

TEST(GMap, FindDoesNotInsertButTheValueOperationDoes)
{
    GMap<GString, GString> map;
    EXPECT_FALSE(map.find("absent"));
    EXPECT_EQ(map.count(), 0);
    // operator[] inserts a default-constructed value, here an empty GString.
    EXPECT_EQ(map["absent"], GString());
    EXPECT_EQ(map.count(), 1);
    EXPECT_TRUE(map.find("absent"));
    EXPECT_FALSE(map.contains("ABSENT")) << "keys are case-sensitive";

    GMap<int, int> numbers;
    // The new int starts at 0, so += 2 leaves 2.
    numbers[5] += 2;
    EXPECT_EQ(numbers.valueOr(5, 0), 2);
}

TEST(GMap, InvalidPositions)
{
    GMap<GString, int> map, other;
    map["a"] = 1;
    other["a"] = 1;
    try {
        map.keyAt({});
        FAIL();
    } catch (const GException& exception) {
        EXPECT_STREQ(exception.cause(), "Invalid position (null pointer)");
    }
    try {
        // A position from another map is refused even though it names an equal key.
        map.valueAt(other.firstPosition());
        FAIL();
    } catch (const GException& exception) {
        EXPECT_STREQ(exception.cause(), "Invalid position (points into another container)");
    }
}

TEST(GList, PositionsWalkAndRemove)
{
    GList<GString> list, other;
    for (const char* item : { "a", "b", "c" })
        list.append(item);
    other.append("x");
    auto position = list.firstPosition();
    EXPECT_EQ(list.at(position), GString("a"));
    position = list.nextPosition(position);
    // The position after the first is "b", and that is the item removed.
    list.removeAt(position);
    std::vector<std::string> left;
    for (const GString& item : list)
        left.push_back(item.toStdString());
    EXPECT_EQ(left, (std::vector<std::string> { "a", "c" }));
    EXPECT_EQ(list.count(), 2);

    GList<GString> copy = list;
    // Clearing a copy leaves the original with its two items.
    copy.removeAll();
    EXPECT_EQ(list.count(), 2);

    EXPECT_THROW(list.at({}), GException);
    try {
        list.at(other.firstPosition());
        FAIL();
    } catch (const GException& exception) {
        EXPECT_STREQ(exception.cause(), "Invalid position (points into another container)");
    }
}
