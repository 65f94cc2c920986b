// The text of a table's cells: what the CSV writes and the page shows must read as the
// JSON does, so a share is written as JSON writes a double and lists keep their order.

#include "document/GameTables.h"

#include <gtest/gtest.h>

namespace marrow {
namespace {

TableCell decimalCell(double value)
{
    TableCell cell;
    cell.kind = TableCell::Kind::Decimal;
    cell.decimal = value;
    return cell;
}

struct DecimalCase {
    double value;
    const char* text;
};

class GameTablesDecimalTest : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(GameTablesDecimalTest, WrittenAsJsonWritesTheShare)
{
    EXPECT_EQ(cellText(decimalCell(GetParam().value), ";"), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Shares, GameTablesDecimalTest,
                         ::testing::Values(DecimalCase{0.0, "0.0"}, DecimalCase{1.0, "1.0"}, DecimalCase{0.0001, "0.0001"},
                                           DecimalCase{0.05, "0.05"}, DecimalCase{0.7583, "0.7583"},
                                           // A share one ten-thousandth under a whole carries into it.
                                           DecimalCase{0.99995, "1.0"}));

TEST(GameTablesTest, ListsJoinTheirItemsAndNullIsEmpty)
{
    TableCell list;
    list.kind = TableCell::Kind::List;
    for (const std::int64_t value : {3, 1, 12}) {
        TableCell item;
        item.kind = TableCell::Kind::Integer;
        item.integer = value;
        list.items.push_back(item);
    }
    EXPECT_EQ(cellText(list, ";"), "3;1;12");
    EXPECT_EQ(cellText(list, "; "), "3; 1; 12");
    EXPECT_EQ(cellText(TableCell{}, ";"), "");
    list.items.clear();
    EXPECT_EQ(cellText(list, ";"), "");
}

} // namespace
} // namespace marrow
