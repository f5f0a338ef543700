// The CSV form of a multi-axis correction table: export in the slice's node
// order, import back onto the current grid, and every refused file leaving
// the table as it was.
#include <doctest/doctest.h>

#include <string>
#include <vector>

#include <vyrn/fprint/fprint.h>

#include "model/correction_tensor_model.h"
#include "support/console_capture.h"

namespace {

// A slice with its vertical and horizontal axis names and the third member left empty.
SliceSelection slice(std::string vertical, std::string horizontal) {
    return SliceSelection{std::move(vertical), std::move(horizontal), {}};
}

// Axes X (0, 10) and Y (5, 15); node (10, 15) has deltas 0.5 and -0.25.
CorrectionTensorModel example(const SliceSelection& sel) {
    // The grid is set from the UI text, with one comma-separated coordinate list per axis, and
    // only then is the tensor built on it; node {1, 1} is (10, 15).
    CorrectionTensorModel m;
    m.set_axes_names({"X", "Y"}, sel);
    m.update_grid_from_ui({"0,10", "5,15"});
    m.update_correction_tensor(sel);
    // Writes the deltas straight into the tensor, bypassing any import.
    m._correction.at({1, 1}) = {0.5, -0.25};
    return m;
}

// Flattens the deltas in iterator order, which kExampleDeltas shows as (0,5), (0,15), (10,5),
// (10,15), so X is the outer index.
std::vector<std::vector<double>> deltas(const CorrectionTensorModel& m) {
    std::vector<std::vector<double>> out;
    for (auto it = m._correction.begin(); it != m._correction.end(); ++it)
        out.push_back(*it);
    return out;
}

const std::vector<std::vector<double>> kExampleDeltas = {{0, 0}, {0, 0}, {0, 0}, {0.5, -0.25}};

} // namespace

// The real columns are grid plus delta, so 10 + 0.5 = 10.5 and 15 - 0.25 = 14.75, with six
// decimals. With Y as the vertical axis the rows list X first within each Y.
TEST_CASE("the example exports in either slice order and imports back") {
    struct Row {
        const char* vertical;
        const char* horizontal;
        const char* text;
    };
    const Row rows[] = {
        {"X", "Y",
         "Grid:X,Grid:Y,Real:X,Real:Y\n"
         "0.000000,5.000000,0.000000,5.000000\n"
         "0.000000,15.000000,0.000000,15.000000\n"
         "10.000000,5.000000,10.000000,5.000000\n"
         "10.000000,15.000000,10.500000,14.750000\n"},
        {"Y", "X",
         "Grid:X,Grid:Y,Real:X,Real:Y\n"
         "0.000000,5.000000,0.000000,5.000000\n"
         "10.000000,5.000000,10.000000,5.000000\n"
         "0.000000,15.000000,0.000000,15.000000\n"
         "10.000000,15.000000,10.500000,14.750000\n"},
    };
    ConsoleCapture console;
    for (const Row& r : rows) {
        CAPTURE(r.vertical);
        const SliceSelection sel = slice(r.vertical, r.horizontal);
        CorrectionTensorModel m = example(sel);
        const CsvExport csv = m.correction_table_to_csv();
        CHECK(csv.error.empty());
        CHECK(csv.text == r.text);

        CorrectionTensorModel fresh = example(sel);
        // Zeroing the deltas first shows that the import alone restores them, while the grid stays
        // as it was.
        fresh.reset_correction(sel);
        REQUIRE(fresh.apply_import_information(csv.text, sel).empty());
        CHECK(deltas(fresh) == kExampleDeltas);
        CHECK(fresh._grid == m._grid);
    }
}

// An import replaces every delta: nodes it does not name are reset to 0, as the {7, 7} set at node
// (0,0) shows.
TEST_CASE("imports that read: partial columns, lenient numbers and line ends") {
    struct Row {
        const char* what;
        const char* yCoords;
        const char* text;
        std::vector<std::vector<double>> deltas; // nodes (0,y0) (0,y1) (10,y0) (10,y1) or fewer
    };
    const Row rows[] = {
        {"only grid columns reset every delta",
         "5,15",
         "Grid:X,Grid:Y\n10,15\n",
         {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {"a missing grid column reads coordinate 0",
         "0",
         "Grid:X,Real:X\n10,10.5\n",
         {{0, 0}, {0.5, 0}}},
        {"empty fields and lines dropped, blanks in the header", "5,15",
         "\n Grid:X ,Grid:Y,\tReal:X,Real:Y\n\n10,15,,10.5,14.75\n", kExampleDeltas},
        {"numbers in any form strtod reads", "5,15",
         "Grid:X,Grid:Y,Real:X,Real:Y\n1e1, 15,10.5abc,14.75\n", kExampleDeltas},
        {"CRLF line ends", "5,15", "Grid:X,Grid:Y,Real:X,Real:Y\r\n10,15,10.5,14.75\r\n",
         kExampleDeltas},
        {"the last line naming a node wins", "5,15",
         "Grid:X,Grid:Y,Real:X,Real:Y\n10,15,99,99\n10,15,10.5,14.75\n", kExampleDeltas},
    };
    ConsoleCapture console;
    for (const Row& r : rows) {
        CAPTURE(r.what);
        const SliceSelection sel = slice("X", "Y");
        CorrectionTensorModel m = example(sel);
        // Each row first regrids Y from its own coordinates and rebuilds the tensor, so row two
        // has a single Y of 0.
        m.update_grid_from_ui({"0,10", r.yCoords});
        m.update_correction_tensor(sel);
        // Setting node (0,0) to 7 lets each row show that the import clears nodes it leaves out.
        m._correction.at({0, 0}) = {7, 7};
        REQUIRE(m.apply_import_information(r.text, sel) == "");
        CHECK(deltas(m) == r.deltas);
    }
}

// Every line and field is checked before anything is written, so each refusal leaves the example
// deltas untouched.
TEST_CASE("refused imports leave the table as it was") {
    struct Row {
        const char* text;
        const char* error;
    };
    const Row rows[] = {
        {"", "Wrong file format: no header"},
        {"\n\n", "Wrong file format: no header"},
        {"Grid:X,Coord:Y\n0,5\n", "Wrong file format: unknown axis -> Coord:Y"},
        {"Grid:X,Grid:Q\n0,5\n", "Wrong file format: unknown axis -> Grid:Q"},
        {"Grid:X,Grid: Y\n0,5\n", "Wrong file format: unknown axis -> Grid: Y"},
        {"Grid:X,Real:Y\n0,5\n", "Wrong file format: real axis must be in grid axis"},
        {"Grid:X,Grid:Y,Real:X,Real:Y\n10,5,10.5\n",
         "Count of words in line is not equal to header"},
        // A lone carriage return is a line of one field.
        {"Grid:X,Grid:Y\r\n\r\n10,5\r\n", "Count of words in line is not equal to header"},
        {"Grid:X,Grid:Y\n10,-\n", "Wrong file format: not a number -> -"},
        {"Grid:X,Grid:Y\n10,abc\n", "Wrong file format: not a number -> abc"},
        // Beyond what the controller holds, or than a double holds.
        {"Grid:X,Grid:Y,Real:X,Real:Y\n10,15,1e19,5\n",
         "Wrong file format: a number beyond what the controller holds (line 2) -> 1e19"},
        {"Grid:X,Grid:Y\n10,-1e400\n",
         "Wrong file format: a number beyond what the controller holds (line 2) -> -1e400"},
        // Every line is checked before anything changes: the last one fails.
        {"Grid:X,Grid:Y,Real:X,Real:Y\n0,5,1,1\n10,5,3,3\n10,16,3,3\n",
         "Wrong file format: cannot find coords in correction tensor"},
    };
    ConsoleCapture console;
    for (const Row& r : rows) {
        CAPTURE(r.text);
        const SliceSelection sel = slice("X", "Y");
        CorrectionTensorModel m = example(sel);
        CHECK(m.apply_import_information(r.text, sel) == r.error);
        CHECK(deltas(m) == kExampleDeltas);
    }
}

// 0.1234567 exports as 0.123457, which matches no grid coordinate, so the lookup on import
// compares exactly and refuses the file.
TEST_CASE("a coordinate with more than six decimals exports rounded and is not found again") {
    ConsoleCapture console;
    const SliceSelection sel = slice("X", "Y");
    CorrectionTensorModel m;
    m.set_axes_names({"X", "Y"}, sel);
    m.update_grid_from_ui({"0.1234567", "5"});
    m.update_correction_tensor(sel);
    const CsvExport csv = m.correction_table_to_csv();
    CHECK(csv.text == "Grid:X,Grid:Y,Real:X,Real:Y\n0.123457,5.000000,0.123457,5.000000\n");
    CHECK(m.apply_import_information(csv.text, sel) ==
          "Wrong file format: cannot find coords in correction tensor");
}

// The quoted field keeps 60 characters, "Grid:" plus 55 Y's in the header case and 60 Y's in the
// number case, followed by the closing mark.
TEST_CASE("a quoted field is cut to sixty characters") {
    ConsoleCapture console;
    const SliceSelection sel = slice("X", "Y");
    CorrectionTensorModel m = example(sel);
    const std::string field(1 << 20, 'Y');
    CHECK(m.apply_import_information("Grid:X,Grid:" + field + "\n0,5\n", sel) ==
          "Wrong file format: unknown axis -> Grid:" + field.substr(0, 55) + "\xE2\x80\xA6");
    CHECK(m.apply_import_information("Grid:X,Grid:Y\n0," + field + "\n", sel) ==
          "Wrong file format: not a number -> " + field.substr(0, 60) + "\xE2\x80\xA6");
    CHECK(deltas(m) == kExampleDeltas);
}

// Three lines name the nodes, and the fourth node (0,15) is reset; one console line reports the
// counts for the whole import.
TEST_CASE("an import prints one line for the whole file") {
    const SliceSelection sel = slice("X", "Y");
    CorrectionTensorModel m = example(sel);
    ConsoleCapture console;
    REQUIRE(m.apply_import_information(
                "Grid:X,Grid:Y,Real:X,Real:Y\n0,5,0,5\n10,15,10.5,14.75\n10,5,10,5\n", sel) == "");
    CHECK(console.text == "import: 3 lines applied to 4 nodes\r\n");
    CHECK(deltas(m) == kExampleDeltas);
}

TEST_CASE("the file bound is the export of the largest table, every number at its longest") {
    ConsoleCapture console;
    const SliceSelection sel = slice("X", "Y");
    CorrectionTensorModel m = example(sel);
    // The longest field below the magnitude limit, as the export writes it.
    const std::string longest = vyrn::format("{}", -9223372036854774784.0) + ",";
    // The per-field bound counts the longest number plus its comma.
    CHECK(longest.size() == CorrectionTensorModel::csv_field_bytes);
    // The bound counts the header with CRLF (29 bytes for these names), then for each node four
    // fields and one more byte.
    CHECK(m.max_csv_bytes() == std::string("Grid:X,Grid:Y,Real:X,Real:Y\r\n").size() +
                                   CorrectionTensorModel::max_nodes * (4 * longest.size() + 1));
}
