/*
 * Imports three CSV rows into a panel with no parent and checks the readers, the Delta texts, the
 * trailing row and the export against them.
 */
#include <doctest/doctest.h>

#include <utility>
#include <vector>

#include "oneaxiscorrectiontable.h"

TEST_CASE("OneAxisCorrectionTable") {
    OneAxisCorrectionTable table(nullptr);
    table.import_csv("1,2\n3,4\n5,6\n");

    using Pairs = std::vector<std::pair<double, double>>;
    CHECK(table.get_table_as_vector() == Pairs{{1, 2}, {3, 4}, {5, 6}});
    // Delta is point minus value, so 1-2, 3-4 and 5-6 each give -1.
    CHECK(table.get_table_as_vector_relative() == Pairs{{1, -1}, {3, -1}, {5, -1}});
    for (int row = 0; row < 3; ++row)
        CHECK(table.get_item_text(row, 2) == "-1");
    // The trailing row is there, and it is not data.
    CHECK(table.get_item_text(3, 0) == "");
    CHECK(table.get_item_text(3, 2) == "0");
    CHECK(table.export_csv() == "1,2\n3,4\n5,6\n");
}
