// The game search's transposition table emptied by clear: what was stored
// before counts as empty, exactly as in a table just made.
#include <gtest/gtest.h>

#include "gamevalues.h"
#include "transposition.h"

namespace {

constexpr uint64_t KEY = 0x9d39247e33776d41ull;
constexpr packedSquares MOVE = 0x0123;

bool holds(const transpositionTable &table, uint64_t key) {
    tableEntry e;
    return table.probe(key, e);
}

TEST(transpositionTableTest, AClearedTableHoldsNothingOfBefore) {
    transpositionTable table(1);
    table.store(KEY, 50, bound::lower, 6, 6, MOVE);
    ASSERT_TRUE(holds(table, KEY));
    table.clear();
    EXPECT_FALSE(holds(table, KEY));
    EXPECT_EQ(table.permilleUsed(), 0u);

    // Stored again: neither the old move nor the old depth carries over,
    // as none would in an empty table (a shallower bound keeps a deeper
    // entry's value only while that entry counts).
    table.store(KEY, -20, bound::upper, 2, 2, NO_TABLE_MOVE);
    tableEntry e;
    ASSERT_TRUE(table.probe(KEY, e));
    EXPECT_EQ(e.value, -20);
    EXPECT_EQ(e.depth, 2);
    EXPECT_EQ(e.kind, bound::upper);
    EXPECT_EQ(e.move, NO_TABLE_MOVE);
}

TEST(transpositionTableTest, NothingComesBackWhenTheCountOfClearsComesRound) {
    transpositionTable table(1);
    table.store(KEY, 50, bound::exact, 4, 4, MOVE);
    // 65,536 clears bring the count back to where the entry was stored.
    for (int i = 0; i < 1 << 16; ++i) table.clear();
    EXPECT_FALSE(holds(table, KEY));
    EXPECT_EQ(table.megabytes(), 1u);
    table.store(KEY, 7, bound::exact, 1, 1, MOVE);
    tableEntry e;
    ASSERT_TRUE(table.probe(KEY, e));
    EXPECT_EQ(e.value, 7);
}

} // namespace

namespace {

using namespace gameValues;

// A value found at one ply, stored by a node at another and read back by a
// node at a third: a mate keeps its distance from the node, other values
// stay as they are.
struct tableValueCase {
    int value;    // as the storing node sees it, from the root
    int storedAt; // the storing node's ply
    int readAt;   // the reading node's ply
    int expected; // as the reading node sees it, from the root
};

TEST(transpositionTableTest, MatesKeepTheirDistanceFromTheNode) {
    const tableValueCase CASES[] = {
        // Mates in 4 plies from a node at ply 3, met again at ply 5 and at the root.
        {CHECKMATE_VALUE - 7, 3, 5, CHECKMATE_VALUE - 9},
        {CHECKMATE_VALUE - 7, 3, 0, CHECKMATE_VALUE - 4},
        {-(CHECKMATE_VALUE - 7), 3, 5, -(CHECKMATE_VALUE - 9)},
        {-(CHECKMATE_VALUE - 7), 3, 1, -(CHECKMATE_VALUE - 5)},
        // The same ply: unchanged.
        {CHECKMATE_VALUE - 12, 6, 6, CHECKMATE_VALUE - 12},
        // No mate: the value holds at any ply.
        {350, 3, 9, 350},
        {-CHECKMATE_BOUND + 1, 2, 10, -CHECKMATE_BOUND + 1},
        {0, 4, 0, 0},
    };
    for (const tableValueCase &c : CASES) {
        transpositionTable table(1);
        table.store(KEY, valueToTable(c.value, c.storedAt), bound::exact, 4, 4, MOVE);
        tableEntry e;
        ASSERT_TRUE(table.probe(KEY, e));
        EXPECT_EQ(valueFromTable(e.value, c.readAt), c.expected) << c.value << " " << c.storedAt << " " << c.readAt;
        // Mates read back as mates, at the distance from the reading node.
        EXPECT_EQ(checkmatePlies(valueFromTable(e.value, c.readAt)) != 0, checkmatePlies(c.value) != 0);
    }
}

} // namespace
