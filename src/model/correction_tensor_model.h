// The data of a multi-axis correction table and everything done to it: the
// coordinate list of every axis, the correction tensor (one element per grid
// node, one delta per axis), the grid tensor (the node's coordinates), the
// reordered views from which a two-dimensional slice is shown, the cell texts
// of that slice, the value-tree forms sent to the server and shown as a
// preview, the reading of a downloaded table and the CSV export and import.
//
// No widget is involved: the dialog that shows the table hands over the
// texts of its coordinate editors and its slice selection as arguments, and
// shows the texts and errors that come back. Everything runs on the thread
// that owns the model (the GUI thread in the program).
//
// Axis order: `_axis_names` gives the order of every per-axis list, of the
// tensor dimensions and of the values inside every element. A delta belongs
// to an index position, not to a coordinate value: when a coordinate list
// changes, the element at a kept index keeps its deltas.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QString>

#include <quelt/container/grid.h>
#include <quelt/container/tensor.h>
#include <vyrn/vtree/vtree.h>

enum class TableType { Deltas = 0, Real = 1 };

// Which slice of the table is shown: the axes of its rows (vertical) and
// columns (horizontal), and for every other axis the position chosen on its
// selector. A missing entry reads as position 0; a position below 0 (an
// empty selector) or beyond the axis' extent is clamped into the tensor.
struct SliceSelection {
    std::string vertical;
    std::string horizontal;
    std::map<std::string, int> overdim;
};

// An export: the CSV text, or the reason there is none.
struct CsvExport {
    std::string text;
    std::string error;
};

// An import of a CSV file: how many node lines it applied, or why nothing
// of it was: the file could not be read as a text (file_error, naming the
// file), or its text is no table of this group (format_error).
struct CsvFileImport {
    size_t lines = 0;
    std::string file_error;
    std::string format_error;
};

// A table as the server sent it, checked and converted.
struct DownloadedTable {
    bool enable = false;
    std::vector<std::vector<double>> grid; // one list per axis
    quelt::tensor<std::vector<double>> deltas;
};

class CorrectionTensorModel {
public:
    using Tensor = quelt::tensor<std::vector<double>>;

    // Read freely; changed only through the operations below, which keep
    // the invariant: `_correction` has the shape of shape_of_tensor_by_grid()
    // and every element holds exactly count_of_axes() values.
    std::vector<std::string> _axis_names;
    quelt::grid<double> _grid;
    std::unordered_map<std::string, std::vector<double>> _named_grid_coords;
    Tensor _correction;
    Tensor _grid_tensor;
    Tensor _permuted_correction; // views sharing the storage of the two above
    Tensor _permuted_grid;
    TableType _table_type = TableType::Real;

    // Binds the model to a group's axes: one coordinate list per name (kept
    // lists stay, new ones are empty), then update_correction_tensor().
    void set_axes_names(const std::vector<std::string>& names, const SliceSelection& sel);

    size_t count_of_axes() const { return _axis_names.size(); }
    std::vector<std::string> axis_names() const { return _axis_names; }
    bool has_axis(const std::string& name) const;
    // Extent of dimension k: the number of coordinates of axis k, 1 when it has none.
    std::vector<size_t> shape_of_tensor_by_grid() const;

    // ---- size
    // The most nodes a table may have, far above any machine's table. A
    // grid or a downloaded shape beyond it is refused before anything of
    // its size is built: one node costs a tensor element in several
    // tensors and a table cell, and a reply of a few kilobytes can name
    // billions of them.
    static constexpr size_t max_nodes = 1000000;
    // The longest reply line that carries a table of max_nodes nodes for a
    // group of `axes` axes: max_nodes storage elements of `axes` numbers,
    // at most max_nodes + axes coordinates, the shape, and room for the
    // rest; every number at most 31 characters (the longest the JSON reader
    // takes) with a separator and a blank.
    static size_t max_download_bytes(size_t axes);
    // The node count of these extents (an extent of 0 counts as 1, as an
    // axis without coordinates does), saturated at max_nodes + 1.
    static size_t node_count(const std::vector<size_t>& extents);
    // The reason a grid of these coordinate lists is refused; empty when
    // its node count is within the limit.
    static std::string grid_size_error(const std::vector<std::vector<double>>& grid);

    // ---- coordinates typed by the engineer
    // The numbers of one coordinate text: fields between commas, blank ones
    // dropped, each read as its longest decimal prefix ("12abc" is 12, "1e3"
    // is 1000, " 5" is 5). No list when there is no field, or a field has no
    // numeric prefix or is not finite: a half-typed text ("", "-", "abc").
    static std::optional<std::vector<double>> coords_from_text(const std::string& text);
    // The lists read from the texts, one per axis; an axis whose text reads
    // as no list (or that has no text) keeps its current list.
    std::vector<std::vector<double>> grid_from_ui(const std::vector<std::string>& texts) const;
    // _grid = grid_from_ui(texts), the correction tensor re-shaped to it and
    // the lists by name rebuilt. A grid of more than max_nodes nodes is
    // refused: nothing changes and the reason comes back (empty when taken).
    std::string update_grid_from_ui(const std::vector<std::string>& texts);
    // Replaces the coordinate lists (a downloaded grid); nothing else changes.
    void set_grid(const std::vector<std::vector<double>>& grid);

    // ---- shape and views
    // `_correction` re-shaped to the grid; every element cut or zero-filled
    // to count_of_axes() values.
    void resize_correction_tensor();
    // Rebuilds the grid tensor and the views ordered for the selection: the
    // other axes in group order, then the vertical, then the horizontal one.
    // A missing or repeated slice axis prints why and leaves the views as
    // they are. With fewer than two axes there is no slice: the views are
    // the tensors themselves, so that export and import still see every node.
    void update_permuted_tensor(const SliceSelection& sel);
    // The same without building the grid tensor again: for when only the
    // deltas changed (the views share the storage, so they see new values
    // already; only the selection may have moved).
    void repermute_views(const SliceSelection& sel);
    // Element of every node: its coordinate on each axis that has one (an
    // axis without coordinates contributes nothing, so such a node's list
    // is shorter than count_of_axes()).
    void update_grid_tensor();
    // resize_correction_tensor(), then update_permuted_tensor(sel).
    void update_correction_tensor(const SliceSelection& sel);
    // Replaces the correction tensor (a downloaded one); the next
    // update_correction_tensor() fits it to the grid.
    void set_correction(const Tensor& t) { _correction = t; }
    // Every delta 0 at the grid's shape.
    void reset_correction(const SliceSelection& sel);

    int index_of_vertical_axis(const SliceSelection& sel) const;
    int index_of_horizontal_axis(const SliceSelection& sel) const;
    // The coordinates of an axis by name; empty for a name the group lacks.
    std::vector<double> coords_of(const std::string& name) const;
    std::vector<double> vertical_coords(const SliceSelection& sel) const;
    std::vector<double> horizontal_coords(const SliceSelection& sel) const;
    // The axes neither vertical nor horizontal, in group order.
    std::vector<std::string> list_of_overdimensioned_axes(const SliceSelection& sel) const;
    std::vector<std::string> permuted_axes(const SliceSelection& sel) const;
    // The two-dimensional view of a permuted tensor at the selected
    // positions of the other axes (clamped into the tensor); with two axes
    // or fewer, the tensor itself. Rows run over the vertical axis' nodes,
    // columns over the horizontal one's.
    Tensor current_slice_of(const Tensor& tensor, const SliceSelection& sel) const;

    // ---- the slice's cells
    // "[a,b,...]" with five decimals per value: the node's deltas, or in
    // Real mode its coordinates plus deltas. "N/A" when the cell is outside
    // the slice or, in Real mode, the node lacks a coordinate.
    std::string text_for_cell(size_t row, size_t column, const SliceSelection& sel) const;
    // The numbers of a cell text in the JSON dialect: the elements of a
    // list (numbers, booleans as 0 or 1, numeric strings); a valid text that
    // is not a list gives no values. No result for a text that does not
    // parse or holds a nested list, a dictionary, a word or a value that is
    // not finite.
    static std::optional<std::vector<double>> values_from_cell_text(const std::string& text);
    // Stores a typed cell: exactly count_of_axes() values, taken as deltas
    // or (Real mode) as real positions. False, with nothing changed, for any
    // other text, a cell outside the slice, or a Real edit of a node that
    // lacks a coordinate.
    bool set_cell_text(size_t row, size_t column, const std::string& text,
                       const SliceSelection& sel);

    // ---- value-tree forms
    vyrn::vtree grid_as_vtree() const;
    // {"deltas": {"shape": [...], "storage": [[...], ...]}}
    static vyrn::vtree tensor_as_vtree(const Tensor& t);
    vyrn::vtree correction_as_vtree() const { return tensor_as_vtree(_correction); }
    vyrn::vtree grid_tensor_as_vtree() const { return tensor_as_vtree(_grid_tensor); }
    // Compact JSON of {"grid", "deltas", "grid_tensor"}.
    std::string correction_table_as_string() const;

    // ---- a table from the server
    // Checks and converts the "result" of a table read for a group of
    // `axes` axes. Returns an empty text and fills `out`, or the reason the
    // reply holds no usable table: not a table at all, no boolean "enable",
    // a "grid" with fewer lists than axes, a "deltas" without a whole
    // "shape" or with fewer "storage" elements than the shape holds, a
    // grid or shape of more than max_nodes nodes, a shape of more extents
    // than the group has axes, or an entry that is not a finite number
    // (memory running out while reading counts as a reason too). Extra
    // grid lists and storage elements are not read.
    static std::string read_download(const vyrn::vtree& result, size_t axes, DownloadedTable* out);

    // ---- CSV
    // Header "Grid:<axis>,...,Real:<axis>,..." and one line per node in the
    // order of the permuted views, coordinates then real positions, six
    // decimals each. The error "grid_coords.size() != deltas_coords.size()"
    // when a node lacks a coordinate.
    CsvExport correction_table_to_csv() const;
    // Applies an exported text: every node the text names gets the deltas
    // of its real positions, every other node delta 0. All or nothing: the
    // whole text is checked first, and an error text (empty on success)
    // leaves the model as it was. The coordinates never change. A number
    // of magnitude max_csv_magnitude or more is refused ("a number beyond
    // what the controller holds"), as is a text of more than max_nodes
    // lines below its header; a piece of the file quoted in an error is cut to 60
    // characters. Linear in the size of the text; prints one summary line.
    std::string apply_import_information(const std::string& text, const SliceSelection& sel);

    // apply_import_information for a file the user picked, read line by
    // line through the opener of user files: a file of more than
    // max_csv_bytes() is refused by its size, a line longer than
    // max_csv_line_bytes() is refused before it is split, and neither the
    // text nor its lines are ever held whole, so the memory taken is a small
    // multiple of the file's at most. A NUL byte or a byte that is not UTF-8
    // refuses the file (file_error, with its offset); a byte-order mark at
    // the start is dropped.
    CsvFileImport import_csv_file(const QString& path, const SliceSelection& sel);

    // Numbers in a CSV file stay below this magnitude (2^63, about 9.2e18):
    // no machine coordinate or correction comes near it, a larger one is a
    // damaged or mistyped file, and below it the fixed form of a number is
    // at most csv_field_bytes long with its separator
    // ("-9223372036854775807.000000,").
    static constexpr double max_csv_magnitude = 9223372036854775808.0;
    static constexpr size_t csv_field_bytes = 28;
    // The size of the export of the largest table the model accepts
    // (max_nodes nodes, every number at its longest, CR LF line ends): a
    // file the user picks for import is refused beyond it.
    size_t max_csv_bytes() const;
    // The longest line of such an export (its header or a node line, a
    // carriage return included, the line feed not): a longer line is refused
    // on import before it is split.
    size_t max_csv_line_bytes() const;

private:
    void permute_views(const SliceSelection& sel, bool rebuild_grid_tensor);
};
