// The multi-axis correction model without any widget: shape and slices,
// deltas kept by index while coordinates are edited, cell texts and edits,
// the preview text and the reading of a downloaded table.
#include <doctest/doctest.h>

#include <string>
#include <vector>

#include <vyrn/vtree/json.h>

#include "model/correction_tensor_model.h"
#include "support/console_capture.h"

namespace {

using Coords = std::vector<std::vector<double>>;

// Bundles a vertical axis name, a horizontal axis name and the over-dimension positions keyed by
// axis name; `overdim` defaults to empty, so two-axis tests need not pass it.
SliceSelection slice(std::string vertical, std::string horizontal,
                     std::map<std::string, int> overdim = {}) {
    return SliceSelection{std::move(vertical), std::move(horizontal), std::move(overdim)};
}

// A model bound to `names` whose coordinate editors read `texts`.
CorrectionTensorModel model(const std::vector<std::string>& names,
                            const std::vector<std::string>& texts, const SliceSelection& sel) {
    CorrectionTensorModel m;
    // Each test goes through the same order: bind the axis names, read one coordinate text per
    // axis into the grid, then refit the correction tensor to the new grid shape.
    m.set_axes_names(names, sel);
    m.update_grid_from_ui(texts);
    m.update_correction_tensor(sel);
    return m;
}

// Copies `_grid` into a plain vector of vectors, so the whole grid can be compared against a
// `Coords` literal in one check.
Coords grid(const CorrectionTensorModel& m) {
    return Coords(m._grid.begin(), m._grid.end());
}

} // namespace

TEST_CASE("shape by the grid, and the slice element at a row and column") {
    ConsoleCapture console;
    const SliceSelection yx = slice("Y", "X");
    CorrectionTensorModel m = model({"X", "Y"}, {"10,20,30", "5,15"}, yx);
    // X has three coordinates (10, 20, 30) and Y has two (5, 15), so the shape is {3, 2}. Each
    // element holds one value per axis, and a new model starts every one at zero.
    CHECK(m._correction.shape() == std::vector<size_t>{3, 2});
    for (auto it = m._correction.begin(); it != m._correction.end(); ++it)
        CHECK(*it == std::vector<double>{0, 0});

    // With Y vertical and X horizontal, the slice puts Y on rows and X on columns, giving shape
    // {2, 3}. Position {1, 2} is Y=15, X=30, and the grid element is stored in axis order as {30,
    // 15}.
    const auto s = m.current_slice_of(m._permuted_grid, yx);
    CHECK(s.shape() == std::vector<size_t>{2, 3});
    CHECK(s.at({1, 2}) == std::vector<double>{30, 15});
    CHECK(m.vertical_coords(yx) == std::vector<double>{5, 15});
    CHECK(m.horizontal_coords(yx) == std::vector<double>{10, 20, 30});
    // With no vertical axis named there are no vertical coordinates to list.
    CHECK(m.vertical_coords(slice("", "X")).empty());

    // A fresh model: extent 1 everywhere, one element of zeros.
    CorrectionTensorModel fresh;
    // Without coordinate texts every axis has extent 1, so the model holds one all-zero element
    // with one value per axis.
    fresh.set_axes_names({"X", "Y"}, SliceSelection{});
    CHECK(fresh._correction.shape() == std::vector<size_t>{1, 1});
    CHECK(fresh._correction.at({0, 0}) == std::vector<double>{0, 0});
    // An empty selection names neither slice axis, and the model reports this on the console.
    CHECK(console.text.find("index_of_hor == -1 || index_of_ver == -1") != std::string::npos);
}

TEST_CASE("the views' axis order for each choice of slice axes") {
    struct Row {
        const char* vertical;
        const char* horizontal;
        std::vector<size_t> shape; // extents of X, Y, Z are 2, 3, 4
        std::vector<std::string> order;
    };
    // In every row the vertical axis and then the horizontal axis go last, and the other axes keep
    // their order ahead of them. For example, vertical Z with horizontal X gives Y, Z, X, with
    // extents 3, 4, 2.
    const Row rows[] = {
        {"Y", "Z", {2, 3, 4}, {"X", "Y", "Z"}},
        {"X", "Z", {3, 2, 4}, {"Y", "X", "Z"}},
        {"Z", "X", {3, 4, 2}, {"Y", "Z", "X"}},
    };
    ConsoleCapture console;
    for (const Row& r : rows) {
        CAPTURE(r.vertical);
        CAPTURE(r.horizontal);
        const SliceSelection sel = slice(r.vertical, r.horizontal);
        CorrectionTensorModel m = model({"X", "Y", "Z"}, {"0,1", "10,11,12", "20,21,22,23"}, sel);
        CHECK(m.permuted_axes(sel) == r.order);
        CHECK(m._permuted_grid.shape() == r.shape);
        CHECK(m._permuted_correction.shape() == r.shape);
    }
    // Two axes: vertical X, horizontal Y keeps the order.
    CorrectionTensorModel two = model({"X", "Y"}, {"0,1", "5,6,7"}, slice("X", "Y"));
    CHECK(two._permuted_grid.shape() == std::vector<size_t>{2, 3});

    // A missing or repeated slice axis leaves the views as they were.
    CorrectionTensorModel m = model({"X", "Y"}, {"0,1", "5,6,7"}, slice("Y", "X"));
    // Both calls are refused: the first repeats X, and the second names an axis Q that does not
    // exist. The {3, 2} shape set up for vertical Y and horizontal X survives both.
    m.update_permuted_tensor(slice("X", "X"));
    m.update_permuted_tensor(slice("Q", "X"));
    CHECK(m._permuted_grid.shape() == std::vector<size_t>{3, 2});
    CHECK(console.text.find("index_of_hor == index_of_ver") != std::string::npos);
}

TEST_CASE("coordinate edits keep deltas by index, half-typed texts keep the axis' list") {
    ConsoleCapture console;
    const SliceSelection sel = slice("X", "Y");
    CorrectionTensorModel m = model({"X", "Y"}, {"10,20,30", "5"}, sel);
    // Gives X indices 0, 1, 2 the deltas {1,-1}, {2,-2}, {3,-3}.
    for (size_t i = 0; i < 3; ++i)
        m._correction.at({i, 0}) = {double(i) + 1, -double(i) - 1};

    // Putting 5 in front of X moves every coordinate up one index, but the deltas stay with their
    // indices. Index 0 keeps {1,-1} though its coordinate is now 5, and the new index 3 starts at
    // zero.
    m.update_grid_from_ui({"5,10,20,30", "5"});
    m.update_correction_tensor(sel);
    CHECK(m._correction.shape() == std::vector<size_t>{4, 1});
    CHECK(m._correction.at({0, 0}) == std::vector<double>{1, -1});
    CHECK(m._correction.at({2, 0}) == std::vector<double>{3, -3});
    CHECK(m._correction.at({3, 0}) == std::vector<double>{0, 0});

    // Texts that read as no number leave the list and every delta alone.
    for (const char* text : {"", "-", "abc", " , ", "5,-", "5,abc,20", "nan", "1e999"}) {
        CAPTURE(text);
        m.update_grid_from_ui({text, "5"});
        m.update_correction_tensor(sel);
        CHECK(grid(m) == Coords{{5, 10, 20, 30}, {5}});
        CHECK(m._correction.at({2, 0}) == std::vector<double>{3, -3});
    }

    // Dropping the last coordinate drops its deltas; adding it again gives zeros.
    m.update_grid_from_ui({"5,10,20", "5"});
    m.update_correction_tensor(sel);
    m.update_grid_from_ui({"5,10,20,30", "5"});
    m.update_correction_tensor(sel);
    CHECK(m._correction.at({2, 0}) == std::vector<double>{3, -3});
    CHECK(m._correction.at({3, 0}) == std::vector<double>{0, 0});
}

TEST_CASE("coordinate texts: fields read as their numeric prefix") {
    struct Row {
        const char* text;
        std::vector<double> coords;
    };
    // Empty fields are skipped, text after a number's prefix is ignored, and a leading space, an
    // exponent or a trailing newline still reads. For example, "10,,20," gives {10, 20} and
    // "12abc" gives {12}.
    const Row rows[] = {
        {"10,,20,", {10, 20}}, {"12abc", {12}},       {"1e3", {1000}},
        {" 5", {5}},           {"-2.5,0", {-2.5, 0}}, {"10,20,\n", {10, 20}},
    };
    for (const Row& r : rows) {
        CAPTURE(r.text);
        // `coords_from_text` is static and returns an empty result when the text is refused, which
        // `REQUIRE` checks before it is dereferenced.
        const auto coords = CorrectionTensorModel::coords_from_text(r.text);
        REQUIRE(coords);
        CHECK(*coords == r.coords);
    }
}

TEST_CASE("an axis without coordinates: extent 1, no coordinate read past its list") {
    ConsoleCapture console;
    const SliceSelection sel = slice("X", "Y", {{"Z", 3}});
    CorrectionTensorModel m = model({"X", "Y", "Z"}, {"0,1", "5", "7"}, sel);
    // Z gets an empty coordinate list; the axis still counts with extent 1.
    m.set_grid({{0, 1}, {5}, {}});
    m._correction.at({1, 0, 0}) = {0.5, 0, 0};
    // Editing another axis keeps the deltas though Z has no coordinate.
    m.update_grid_from_ui({"0,1", "5,6", ""});
    m.update_correction_tensor(sel);
    CHECK(m._correction.shape() == std::vector<size_t>{2, 2, 1});
    CHECK(m._correction.at({1, 0, 0}) == std::vector<double>{0.5, 0, 0});
    // The grid element carries only the coordinates that exist: X=1 and Y=6, with nothing for Z.
    // It therefore has two values where the correction element has three.
    CHECK(m._grid_tensor.at({1, 1, 0}) == std::vector<double>{1, 6});

    // Z is the over-dimension axis: its empty selector (-1) and an index past
    // its extent both show position 0.
    for (int chosen : {-1, 0, 3}) {
        CAPTURE(chosen);
        const SliceSelection s = slice("X", "Y", {{"Z", chosen}});
        m._table_type = TableType::Deltas;
        CHECK(m.text_for_cell(1, 0, s) == "[0.50000,0.00000,0.00000]");
        m._table_type = TableType::Real;
        // In Real mode this cell has no value to show, since Z has no coordinate, and the edit
        // below is refused too.
        CHECK(m.text_for_cell(1, 0, s) == "N/A");
        CHECK_FALSE(m.set_cell_text(1, 0, "[1,5,0]", s));
    }
    // X has extent 2, so row 2 lies outside the slice.
    CHECK(m.text_for_cell(2, 0, sel) == "N/A"); // outside the slice
    const CsvExport csv = m.correction_table_to_csv();
    // The grid elements hold two values and the deltas three, so the export stops with this error
    // and produces no text.
    CHECK(csv.error == "grid_coords.size() != deltas_coords.size()");
    CHECK(csv.text.empty());
}

TEST_CASE("three axes: the over-dimension position picks the slice, edits reach the tensor") {
    ConsoleCapture console;
    CorrectionTensorModel m =
        model({"X", "Y", "Z"}, {"10,20", "5,15,25", "0,100"}, slice("X", "Y"));
    m._table_type = TableType::Deltas;
    // Puts {1, 2, 3} at X index 1, Y index 2 and the second Z position.
    m._correction.at({1, 2, 1}) = {1, 2, 3};

    const SliceSelection first = slice("X", "Y", {{"Z", 0}});
    const SliceSelection second = slice("X", "Y", {{"Z", 1}});
    const SliceSelection beyond = slice("X", "Y", {{"Z", 9}});
    CHECK(m.list_of_overdimensioned_axes(first) == std::vector<std::string>{"Z"});
    // Z position 0 shows the untouched zeros. Positions 1 and 9 both show the edited element,
    // because 9 is past Z's extent of 2 and is read as the last index, 1.
    CHECK(m.text_for_cell(1, 2, first) == "[0.00000,0.00000,0.00000]");
    CHECK(m.text_for_cell(1, 2, second) == "[1.00000,2.00000,3.00000]");
    CHECK(m.text_for_cell(1, 2, beyond) == "[1.00000,2.00000,3.00000]");
    // The slice is a view: nothing is copied.
    CHECK(&m.current_slice_of(m._permuted_correction, second).at({1, 2}) ==
          &m._correction.at({1, 2, 1}));

    // In Deltas mode the typed values are stored as the delta itself, at X index 0, Y index 1 and
    // Z position 0.
    REQUIRE(m.set_cell_text(0, 1, "[-1,-2,-3]", first));
    CHECK(m._correction.at({0, 1, 0}) == std::vector<double>{-1, -2, -3});
}

TEST_CASE("cells in Real and Deltas mode, and texts that are refused") {
    ConsoleCapture console;
    const SliceSelection sel = slice("X", "Y");
    CorrectionTensorModel m = model({"X", "Y"}, {"10,20,30", "10,20,30"}, sel);
    CHECK(m._table_type == TableType::Real);
    // Real mode shows grid plus delta: the coordinates X=10, Y=20 with zero deltas.
    CHECK(m.text_for_cell(0, 1, sel) == "[10.00000,20.00000]");
    // A Real edit stores the difference from the grid: 10.5 − 10 gives a delta of 0.5, and 20 − 20
    // gives 0.
    REQUIRE(m.set_cell_text(0, 1, "[10.5,20]", sel));
    CHECK(m._correction.at({0, 1}) == std::vector<double>{0.5, 0});
    CHECK(m.text_for_cell(0, 1, sel) == "[10.50000,20.00000]");
    m._table_type = TableType::Deltas;
    CHECK(m.text_for_cell(0, 1, sel) == "[0.50000,0.00000]");
    // In Deltas mode a JSON boolean reads as 1 and a numeric string reads as its number, so the
    // values go in as they are typed.
    REQUIRE(m.set_cell_text(2, 2, "[true,\"-0.25\"]", sel));
    CHECK(m._correction.at({2, 2}) == std::vector<double>{1, -0.25});

    // Each text is refused: the wrong count of values, something other than an array, a nested
    // array or object, unfinished JSON, a non-numeric string, or an overflowing number.
    const char* refused[] = {"[1,2,3]", "[1]",       "5",         "[1,[2]]", "[{\"a\":1},2]",
                             "[1,",     "[\"x\",1]", "[1e999,0]", "nonsense"};
    for (const char* text : refused) {
        CAPTURE(text);
        CHECK_FALSE(m.set_cell_text(0, 1, text, sel));
        CHECK(m._correction.at({0, 1}) == std::vector<double>{0.5, 0});
    }
    // X has extent 3, so row 3 is refused.
    CHECK_FALSE(m.set_cell_text(3, 0, "[1,2]", sel));
    // The wrong-count refusals are reported on the console.
    CHECK(console.text.find("val.size() != count_of_axes()") != std::string::npos);
}

TEST_CASE("the preview text") {
    ConsoleCapture console;
    CorrectionTensorModel m = model({"X", "Y"}, {"0,10", "5"}, slice("X", "Y"));
    // The storage is listed with the first axis outermost. The grid-tensor element at X index 1 is
    // {10, 5}, one coordinate per axis.
    CHECK(m.correction_table_as_string() ==
          R"({"grid":[[0,10],[5]],"deltas":{"deltas":{"shape":[2,1],"storage":[[0,0],[0,0]]}},)"
          R"("grid_tensor":{"deltas":{"shape":[2,1],"storage":[[0,5],[10,5]]}}})");
}

TEST_CASE("downloaded tables: element lengths and shapes fitted to the grid") {
    ConsoleCapture console;
    const SliceSelection sel = slice("X", "Y");
    CorrectionTensorModel m = model({"X", "Y"}, {"0", "0"}, sel);
    DownloadedTable t;
    const vyrn::vtree reply =
        vyrn::json::parse(R"({"enable":true,"grid":[[0,10],[5,15,25]],"deltas":{"shape":[3,2],)"
                          R"("storage":[[1],[2,2,9],[3,3],[4,4],[5,5],[6,6],[7,7]]}})");
    // `read_download` takes the reply, the model's axis count and an output table, and returns an
    // empty string when it succeeds.
    REQUIRE(CorrectionTensorModel::read_download(reply, 2, &t).empty());
    CHECK(t.enable);
    m.set_grid(t.grid);
    m.set_correction(t.deltas);
    m.update_correction_tensor(sel);
    // Shape [3,2] met a grid of [2,3]: only indices in both are kept; the
    // elements are zero-filled or cut to two values; the seventh is unread.
    CHECK(m._correction.shape() == std::vector<size_t>{2, 3});
    CHECK(m._correction.at({0, 0}) == std::vector<double>{1, 0});
    CHECK(m._correction.at({0, 1}) == std::vector<double>{2, 2});
    CHECK(m._correction.at({1, 0}) == std::vector<double>{3, 3});
    CHECK(m._correction.at({1, 1}) == std::vector<double>{4, 4});
    CHECK(m._correction.at({0, 2}) == std::vector<double>{0, 0});
}

TEST_CASE("downloaded replies that hold no usable table, and tables at the node limit") {
    // "[0,1,...,n-1]"
    const auto coords = [](size_t n) {
        std::string text = "[";
        for (size_t i = 0; i < n; ++i)
            text += (i ? "," : "") + std::to_string(i);
        return text + "]";
    };
    // Closes each node-limit reply with a valid one-node deltas table, so only the grid size
    // decides the result.
    const std::string oneNode = R"(,"deltas":{"shape":[1,1],"storage":[[0,0]]}})";
    struct Row {
        const char* what;
        std::string result; // empty: a nil tree
        const char* error;  // empty: read
    };
    // The limit is 1000000 nodes, so a 1000 × 1000 grid is read and 1001 × 1000 is refused.
    // 4294967296 squared is 2^64, which wraps to zero in 64-bit arithmetic, yet that shape is
    // refused as well.
    const Row rows[] = {
        {"nothing", "", "the server sent no table"},
        {"no enable", R"({"grid":[[0],[0]],"deltas":{"shape":[1,1],"storage":[[0,0]]}})",
         "the table has no boolean \"enable\""},
        {"enable as a number",
         R"({"enable":1,"grid":[[0],[0]],"deltas":{"shape":[1,1],"storage":[[0,0]]}})",
         "the table has no boolean \"enable\""},
        {"fewer grid lists than axes",
         R"({"enable":true,"grid":[[0]],"deltas":{"shape":[1,1],"storage":[[0,0]]}})",
         "the table's \"grid\" has 1 lists for 2 axes"},
        {"storage shorter than the shape",
         R"({"enable":true,"grid":[[0],[0]],"deltas":{"shape":[2,2],"storage":[[0,0]]}})",
         "the table's storage holds 1 elements for a shape of 4"},
        {"no deltas", R"({"enable":true,"grid":[[0],[0]]})",
         "the table has no \"deltas\" with a \"shape\" and a \"storage\""},
        {"a nested coordinate",
         R"({"enable":true,"grid":[[[0]],[0]],"deltas":{"shape":[1,1],"storage":[[0,0]]}})",
         "the table cannot be read: a grid list holds an entry that is not a number"},
        {"a word in the storage",
         R"({"enable":true,"grid":[[0],[0]],"deltas":{"shape":[1,1],"storage":[["x",0]]}})",
         "the table cannot be read: a storage element holds an entry that is not a number"},
        {"a negative extent",
         R"({"enable":true,"grid":[[0],[0]],"deltas":{"shape":[-1,1],"storage":[]}})",
         "the table's shape holds an extent that is no count"},
        {"a grid of exactly the node limit",
         R"({"enable":true,"grid":[)" + coords(1000) + "," + coords(1000) + "]" + oneNode, ""},
        {"a grid one row past it",
         R"({"enable":true,"grid":[)" + coords(1001) + "," + coords(1000) + "]" + oneNode,
         "the table's grid has more than 1000000 nodes"},
        // 2 x 4,000 coordinates in 46 KB asked for 16 million nodes.
        {"a shape past it, storage and all",
         R"({"enable":true,"grid":[[0],[0]],"deltas":{"shape":[4000,4000],"storage":[]}})",
         "the table's shape has more than 1000000 nodes"},
        {"a shape whose product wraps",
         R"({"enable":true,"grid":[[0],[0]],"deltas":{"shape":[4294967296,4294967296],"storage":[]}})",
         "the table's shape has more than 1000000 nodes"},
        {"a shape of more extents than axes",
         R"({"enable":true,"grid":[[0],[0]],"deltas":{"shape":[1,1,1],"storage":[[0,0]]}})",
         "the table's shape has 3 extents for 2 axes"},
    };
    ConsoleCapture console;
    for (const Row& r : rows) {
        CAPTURE(r.what);
        // An empty result text stands for a default-constructed, nil tree rather than parsed JSON.
        const vyrn::vtree result = r.result.empty() ? vyrn::vtree() : vyrn::json::parse(r.result);
        DownloadedTable t;
        // Every row reads against two axes; the error string is compared exactly.
        CHECK(CorrectionTensorModel::read_download(result, 2, &t) == r.error);
    }
}

TEST_CASE("a group of one axis: no slice, every node still in the views") {
    ConsoleCapture console;
    // A single axis leaves nothing to put on the horizontal side.
    const SliceSelection sel = slice("X", "");
    CorrectionTensorModel m = model({"X"}, {"1,2"}, sel);
    CHECK(m.horizontal_coords(sel).empty());
    // With no slice the view holds both nodes of X.
    CHECK(m._permuted_correction.shape() == std::vector<size_t>{2});
    // The import row gives Real 2.5 at grid value 2, which is X index 1, so the stored delta is
    // 2.5 − 2 = 0.5.
    REQUIRE(m.apply_import_information("Grid:X,Real:X\n2,2.5\n", sel).empty());
    CHECK(m._correction.at({1}) == std::vector<double>{0.5});
    const CsvExport csv = m.correction_table_to_csv();
    CHECK(csv.error.empty());
    // The export writes each node as its grid value and its Real value (grid plus delta), with six
    // decimals.
    CHECK(csv.text == "Grid:X,Real:X\n1.000000,1.000000\n2.000000,2.500000\n");
}

TEST_CASE("typed coordinates past a million nodes are refused and change nothing") {
    ConsoleCapture console;
    const SliceSelection sel = slice("X", "Y");
    std::string thousand;
    // The trailing comma leaves an empty last field, which is skipped, so this text reads as
    // exactly 1000 coordinates, 0 to 999.
    for (int i = 0; i < 1000; ++i)
        thousand += std::to_string(i) + ",";
    CorrectionTensorModel m = model({"X", "Y"}, {"0,1", thousand}, sel);
    // At X=1, Y=999 the Real values {0.5, 999.25} store the deltas {1 − 0.5, 999.25 − 999} wait,
    // as signed differences {-0.5, 0.25}.
    REQUIRE(m.set_cell_text(1, 999, "[0.5,999.25]", sel));
    // 1001 × 1000 is one row past the limit. The whole edit is refused, and both the grid and the
    // deltas keep their earlier state.
    CHECK(m.update_grid_from_ui({thousand + "1000", thousand}) ==
          "the grid has more than 1000000 nodes");
    CHECK(m._grid[0] == std::vector<double>{0, 1});
    CHECK(m._correction.shape() == std::vector<size_t>{2, 1000});
    CHECK(m._correction.at({1, 999}) == std::vector<double>{-0.5, 0.25});
    // Exactly the limit is taken.
    CHECK(m.update_grid_from_ui({thousand, thousand}).empty());
    CHECK(m._correction.shape() == std::vector<size_t>{1000, 1000});
    CHECK(m._correction.at({1, 999}) == std::vector<double>{-0.5, 0.25});
}
