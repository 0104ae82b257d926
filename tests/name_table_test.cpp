/*
 * Checks that a name_table finds exactly the names put into it, and that it goes over to its keyed
 * hash when many names share one hash or a lookup walks a long run. A table is built over a text
 * and takes its names as views into that text, so the tests lay the names out in one string first,
 * insert them with small numbers as values, and look them up afterwards. The last test covers
 * keyed_hash by itself.
 */
#include "name_table.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "colliding_names.h"

namespace tarnix {
namespace {

// The names a table holds lie in one text; this keeps them all in one string.
struct name_text {
    // Joins all names before taking the first view, since appending can move the string's bytes.
    // {"x", "X", "x ", ""} gives the text "xXx " with views at offsets 0, 1, 2 and 4, the last of
    // length 0.
    explicit name_text(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            text += name;
        }
        std::size_t offset = 0;
        for (const std::string& name : names) {
            views.push_back(std::string_view(text).substr(offset, name.size()));
            offset += name.size();
        }
    }
    // The views point into this string, so it must stay unchanged while they or a table over it
    // are in use. A copy of the struct would still view the original's text.
    std::string text;
    std::vector<std::string_view> views;
};

TEST(name_table, finds_exactly_what_was_inserted) {
    // Names as the table sees them: case, spaces, NUL bytes and the empty name all count.
    const name_text names({"x", "X", "x ", "", std::string("a\0b", 3), "a"});
    name_table<int> table(names.text);
    for (std::size_t i = 0; i < names.views.size(); ++i) {
        EXPECT_TRUE(table.insert(names.views[i], static_cast<int>(i))) << i;
    }
    // Looks up only after every name is in, so a later insertion that disturbed an earlier entry
    // shows as a wrong index.
    for (std::size_t i = 0; i < names.views.size(); ++i) {
        ASSERT_NE(table.find(names.views[i]), nullptr) << i;
        EXPECT_EQ(*table.find(names.views[i]), static_cast<int>(i)) << i;
    }
    EXPECT_EQ(table.find("y"), nullptr);
    // The explicit length keeps the bytes behind the NUL. A comparison that stopped there would
    // take this name for "a\0b" or "a", both of which are in the table.
    EXPECT_EQ(table.find(std::string("a\0c", 3)), nullptr);
}

TEST(name_table, keeps_the_first_entry_of_a_name) {
    const std::string text = "startstart";
    name_table<int> table(text);
    // The two halves spell the same name at different addresses, so the table has to recognise the
    // duplicate by its bytes.
    EXPECT_TRUE(table.insert(std::string_view(text).substr(0, 5), 1));
    EXPECT_FALSE(table.insert(std::string_view(text).substr(5), 2));
    EXPECT_EQ(*table.find("start"), 1);
    EXPECT_EQ(table.size(), 1u);
}

TEST(name_table, stays_whole_while_it_grows) {
    std::vector<std::string> list;
    list.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
        list.push_back(std::string("v").append(std::to_string(i)));
    }
    const name_text names(list);
    name_table<int> table(names.text);
    for (std::size_t i = 0; i < list.size(); ++i) {
        ASSERT_TRUE(table.insert(names.views[i], static_cast<int>(i)));
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        // list[i] is a separate string outside the table's text, so the lookup can't succeed by
        // address.
        ASSERT_NE(table.find(list[i]), nullptr) << list[i];
        EXPECT_EQ(*table.find(list[i]), static_cast<int>(i));
    }
    // The names end at v99999; this one merely extends v10000, which is in the table.
    EXPECT_EQ(table.find("v100000"), nullptr);
    EXPECT_FALSE(table.uses_keyed_hash()) << "ordinary names never need the keyed hash";
}

TEST(name_table, names_with_one_hash_switch_it_to_the_keyed_hash) {
    const std::vector<std::string> list = tarnix_test::colliding_names(10);
    // The premise of the test: without a shared hash the insertions would give no reason to
    // switch.
    ASSERT_EQ(unkeyed_hash(list.front()), unkeyed_hash(list.back()));
    const name_text names(list);
    name_table<int> table(names.text);
    for (std::size_t i = 0; i < list.size(); ++i) {
        ASSERT_TRUE(table.insert(names.views[i], static_cast<int>(i))) << list[i];
    }
    // Asked before any lookup, so the insertions alone must have caused the switch.
    EXPECT_TRUE(table.uses_keyed_hash());
    EXPECT_EQ(table.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        ASSERT_NE(table.find(list[i]), nullptr) << list[i];
        EXPECT_EQ(*table.find(list[i]), static_cast<int>(i));
    }
    EXPECT_FALSE(table.insert(names.views[3], 0)) << "a name stays taken after the switch";
}

// Names that fill one run of slots without colliding: no insertion probes far, but a
// lookup of an absent name hashed to the run's start walks all of it, and must count.
TEST(name_table, a_lookup_that_walks_a_long_run_switches_it_to_the_keyed_hash) {
    const tarnix_test::neighbouring_names crafted = tarnix_test::names_in_one_run(1000, 3);
    const name_text names(crafted.run);
    name_table<int> table(names.text);
    for (std::size_t i = 0; i < crafted.run.size(); ++i) {
        ASSERT_TRUE(table.insert(names.views[i], static_cast<int>(i))) << crafted.run[i];
    }
    ASSERT_FALSE(table.uses_keyed_hash()) << "no insertion probes far";
    // Keeps the address as well as the value: the comparison after the switch fails if the value
    // was moved, even to an equal copy.
    const int* first = table.find(crafted.run[0]);
    EXPECT_FALSE(table.uses_keyed_hash()) << "a name at its own slot is no long probe";
    // The lookup that sets off the switch must itself still give the right answer.
    EXPECT_EQ(table.find(crafted.absent[0]), nullptr);
    EXPECT_TRUE(table.uses_keyed_hash());
    EXPECT_EQ(table.find(crafted.run[0]), first) << "the switch leaves values where they are";
    for (std::size_t i = 0; i < crafted.run.size(); ++i) {
        ASSERT_NE(table.find(crafted.run[i]), nullptr) << crafted.run[i];
        EXPECT_EQ(*table.find(crafted.run[i]), static_cast<int>(i));
    }
    // Includes absent[0] again, this time looked up under the keyed hash.
    for (const std::string& name : crafted.absent) {
        EXPECT_EQ(table.find(name), nullptr) << name;
    }
}

// "a" and "aR7KgfY" share one FNV-1a hash, so only the comparison of the names tells
// them apart; the shorter is the start of the longer, so a comparison of bytes alone
// would take one for the other.
TEST(name_table, keeps_apart_names_of_one_hash_and_different_lengths) {
    const std::string text = "aR7KgfY";
    const std::string_view shorter = std::string_view(text).substr(0, 1);
    const std::string_view longer = text;
    ASSERT_EQ(tarnix_test::fnv1a(tarnix_test::fnv1a_start, shorter),
              tarnix_test::fnv1a(tarnix_test::fnv1a_start, longer));
    // Each order catches a different mistake. With "a" stored, comparing only the stored length
    // would match the longer name; with "aR7KgfY" stored, comparing only the length sought would
    // match "a".
    for (const bool shorter_first : {true, false}) {
        SCOPED_TRACE(shorter_first);
        name_table<int> table(text);
        const std::string_view first = shorter_first ? shorter : longer;
        const std::string_view second = shorter_first ? longer : shorter;
        ASSERT_TRUE(table.insert(first, 1));
        EXPECT_EQ(table.find(second), nullptr);
        ASSERT_TRUE(table.insert(second, 2));
        EXPECT_EQ(*table.find(first), 1);
        EXPECT_EQ(*table.find(second), 2);
    }
}

TEST(keyed_hash, depends_on_every_byte_and_on_the_key) {
    const std::uint64_t key[2] = {1, 2};
    const std::uint64_t other_key[2] = {1, 3};
    // Changes the last of eight bytes, then adds a ninth, then sets the empty name against a
    // single zero byte, which would be equal if the length did not count.
    EXPECT_NE(keyed_hash("abcdefgh", key), keyed_hash("abcdefgi", key));
    EXPECT_NE(keyed_hash("abcdefghi", key), keyed_hash("abcdefgh", key));
    EXPECT_NE(keyed_hash("", key), keyed_hash(std::string_view("\0", 1), key));
    // The keys differ only in their second word, so that word has to reach the result.
    EXPECT_NE(keyed_hash("x", key), keyed_hash("x", other_key));
    EXPECT_EQ(keyed_hash("x", key), keyed_hash("x", key));
}

}  // namespace
}  // namespace tarnix
