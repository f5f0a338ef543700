#include "correction_tensor_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <utility>

#include <vyrn/fprint/fprint.h>
#include <vyrn/print/print.h>
#include <vyrn/util/strings.h>
#include <vyrn/vtree/json.h>

#include "user_file.h"

namespace {

using Tensor = CorrectionTensorModel::Tensor;

bool is_blank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

// The longest decimal prefix of a text in the C locale, leading white space
// skipped; none when there is no prefix or the value is not finite.
std::optional<double> leading_number(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    const double v = vyrn::detail::c_strtod(start, &end);
    if (end == start || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Fields between delimiters; empty ones are dropped, blank ones kept.
std::vector<std::string> fields_of(const std::string& text, char delim) {
    return vyrn::split(text, delim);
}

std::string trim_field(const std::string& text) {
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// A piece of a file for a message: at most 60 characters, so that a field of
// megabytes neither floods the message box nor holds it while it is laid out.
std::string quoted(const std::string& field) {
    constexpr size_t enough = 1024; // bytes; well past 60 characters of UTF-8
    const QString head =
        QString::fromUtf8(field.data(), static_cast<int>(std::min(field.size(), enough)));
    QString cut = quote_field(head, 60);
    if (field.size() > enough && cut.size() == head.size())
        cut += QChar(0x2026);
    return cut.toStdString();
}

int index_in(const std::vector<std::string>& names, const std::string& name) {
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

vyrn::vtree number_list(const std::vector<double>& values) {
    vyrn::vtree list(vyrn::vtree_type::list);
    for (double v : values)
        list.as_list().emplace_back(v);
    return list;
}

// The numbers of a list node; throws with `what` when the node is no list
// or an entry is not a finite number.
std::vector<double> finite_numbers(const vyrn::vtree& node, const std::string& what) {
    if (!node.is_list())
        throw std::runtime_error(what + " is not a list");
    std::vector<double> out;
    out.reserve(node.unsafe_list_const().size());
    for (const vyrn::vtree& entry : node.unsafe_list_const()) {
        if (!entry.is_numer() && !entry.is_bool() && !entry.is_string())
            throw std::runtime_error(what + " holds an entry that is not a number");
        double v = 0;
        try {
            v = static_cast<double>(entry.as_numer());
        } catch (const std::exception&) {
            throw std::runtime_error(what + " holds an entry that is not a number");
        }
        if (!std::isfinite(v))
            throw std::runtime_error(what + " holds an entry that is not a finite number");
        out.push_back(v);
    }
    return out;
}

std::string values_text(const std::vector<double>& values) {
    return vyrn::format("{}", number_list(values));
}

} // namespace

// ---------------------------------------------------------------- axes

void CorrectionTensorModel::set_axes_names(const std::vector<std::string>& names,
                                           const SliceSelection& sel) {
    _grid.resize(names.size());
    _axis_names = names;
    _named_grid_coords.clear();
    for (size_t k = 0; k < names.size(); ++k)
        _named_grid_coords[names[k]] = _grid[k];
    update_correction_tensor(sel);
}

bool CorrectionTensorModel::has_axis(const std::string& name) const {
    return index_in(_axis_names, name) >= 0;
}

std::vector<size_t> CorrectionTensorModel::shape_of_tensor_by_grid() const {
    std::vector<size_t> shape;
    shape.reserve(_grid.size());
    for (const auto& coords : _grid)
        shape.push_back(coords.empty() ? 1 : coords.size());
    return shape;
}

// ---------------------------------------------------------------- size

size_t CorrectionTensorModel::node_count(const std::vector<size_t>& extents) {
    size_t nodes = 1;
    for (size_t e : extents) {
        nodes *= std::max<size_t>(e, 1);
        if (nodes > max_nodes)
            return max_nodes + 1;
    }
    return nodes;
}

size_t CorrectionTensorModel::max_download_bytes(size_t axes) {
    constexpr size_t number = 31 + 2;
    const size_t elements = max_nodes * (axes * number + 3);
    const size_t grid = (max_nodes + axes) * number + axes * 3;
    return elements + grid + axes * number + 4096;
}

std::string CorrectionTensorModel::grid_size_error(const std::vector<std::vector<double>>& grid) {
    std::vector<size_t> extents;
    for (const auto& coords : grid)
        extents.push_back(coords.size());
    if (node_count(extents) > max_nodes)
        return vyrn::format("the grid has more than {} nodes", max_nodes);
    return std::string();
}

// ---------------------------------------------------------------- coordinates

std::optional<std::vector<double>>
CorrectionTensorModel::coords_from_text(const std::string& text) {
    std::vector<double> coords;
    for (const std::string& field : fields_of(text, ',')) {
        if (is_blank(field))
            continue;
        const std::optional<double> v = leading_number(field);
        if (!v)
            return std::nullopt;
        coords.push_back(*v);
    }
    if (coords.empty())
        return std::nullopt;
    return coords;
}

std::vector<std::vector<double>>
CorrectionTensorModel::grid_from_ui(const std::vector<std::string>& texts) const {
    std::vector<std::vector<double>> grid(_grid.begin(), _grid.end());
    for (size_t k = 0; k < grid.size() && k < texts.size(); ++k) {
        if (std::optional<std::vector<double>> coords = coords_from_text(texts[k]))
            grid[k] = std::move(*coords);
        else
            vyrn::fprintln(
                "grid_from_ui: axis {} keeps its coordinates until its text reads as numbers",
                _axis_names[k]);
    }
    return grid;
}

std::string CorrectionTensorModel::update_grid_from_ui(const std::vector<std::string>& texts) {
    const std::vector<std::vector<double>> grid = grid_from_ui(texts);
    std::string error = grid_size_error(grid);
    if (!error.empty())
        return error;
    set_grid(grid);
    // To the shape of the grid as it now stands: an axis without coordinates
    // keeps extent 1 here too, so editing another axis never drops the deltas.
    _correction = _correction.resize(shape_of_tensor_by_grid());
    return error;
}

void CorrectionTensorModel::set_grid(const std::vector<std::vector<double>>& grid) {
    _grid = grid;
    _grid.resize(_axis_names.size());
    _named_grid_coords.clear();
    for (size_t k = 0; k < _axis_names.size(); ++k)
        _named_grid_coords[_axis_names[k]] = _grid[k];
}

// ---------------------------------------------------------------- shape and views

void CorrectionTensorModel::resize_correction_tensor() {
    _correction = _correction.resize(shape_of_tensor_by_grid());
    const size_t n = count_of_axes();
    for (auto it = _correction.begin(); it != _correction.end(); ++it)
        (*it).resize(n, 0.0);
}

void CorrectionTensorModel::update_grid_tensor() {
    _grid_tensor = Tensor(shape_of_tensor_by_grid());
    for (auto it = _grid_tensor.begin(); it != _grid_tensor.end(); ++it) {
        const std::vector<size_t>& idx = it.indices();
        std::vector<double> node;
        node.reserve(idx.size());
        for (size_t k = 0; k < idx.size(); ++k)
            if (idx[k] < _grid[k].size())
                node.push_back(_grid[k][idx[k]]);
        *it = std::move(node);
    }
}

void CorrectionTensorModel::update_permuted_tensor(const SliceSelection& sel) {
    permute_views(sel, true);
}

void CorrectionTensorModel::repermute_views(const SliceSelection& sel) {
    permute_views(sel, false);
}

void CorrectionTensorModel::permute_views(const SliceSelection& sel, bool rebuild_grid_tensor) {
    const int h = index_of_horizontal_axis(sel);
    const int v = index_of_vertical_axis(sel);
    if (count_of_axes() < 2) {
        // No slice can be chosen; the views cover every node in group order.
        if (rebuild_grid_tensor)
            update_grid_tensor();
        _permuted_correction = _correction;
        _permuted_grid = _grid_tensor;
        return;
    }
    if (h == -1 || v == -1) {
        vyrn::println("index_of_hor == -1 || index_of_ver == -1");
        return;
    }
    if (h == v) {
        vyrn::println("index_of_hor == index_of_ver");
        return;
    }
    std::vector<size_t> order;
    for (size_t k = 0; k < count_of_axes(); ++k)
        if (static_cast<int>(k) != h && static_cast<int>(k) != v)
            order.push_back(k);
    order.push_back(static_cast<size_t>(v));
    order.push_back(static_cast<size_t>(h));
    if (rebuild_grid_tensor)
        update_grid_tensor();
    _permuted_correction = _correction.permute(order);
    _permuted_grid = _grid_tensor.permute(order);
}

void CorrectionTensorModel::update_correction_tensor(const SliceSelection& sel) {
    resize_correction_tensor();
    update_permuted_tensor(sel);
}

void CorrectionTensorModel::reset_correction(const SliceSelection& sel) {
    // A fresh tensor rather than clear(): clearing would free the storage
    // that views elsewhere still point into.
    _correction = Tensor();
    update_correction_tensor(sel);
}

int CorrectionTensorModel::index_of_vertical_axis(const SliceSelection& sel) const {
    return index_in(_axis_names, sel.vertical);
}

int CorrectionTensorModel::index_of_horizontal_axis(const SliceSelection& sel) const {
    return index_in(_axis_names, sel.horizontal);
}

std::vector<double> CorrectionTensorModel::coords_of(const std::string& name) const {
    const auto it = _named_grid_coords.find(name);
    return it == _named_grid_coords.end() ? std::vector<double>() : it->second;
}

std::vector<double> CorrectionTensorModel::vertical_coords(const SliceSelection& sel) const {
    return coords_of(sel.vertical);
}

std::vector<double> CorrectionTensorModel::horizontal_coords(const SliceSelection& sel) const {
    return coords_of(sel.horizontal);
}

std::vector<std::string>
CorrectionTensorModel::list_of_overdimensioned_axes(const SliceSelection& sel) const {
    std::vector<std::string> names;
    for (const std::string& name : _axis_names)
        if (name != sel.vertical && name != sel.horizontal)
            names.push_back(name);
    return names;
}

std::vector<std::string> CorrectionTensorModel::permuted_axes(const SliceSelection& sel) const {
    std::vector<std::string> names = list_of_overdimensioned_axes(sel);
    names.push_back(sel.vertical);
    names.push_back(sel.horizontal);
    return names;
}

Tensor CorrectionTensorModel::current_slice_of(const Tensor& tensor,
                                               const SliceSelection& sel) const {
    if (count_of_axes() <= 2)
        return tensor;
    const std::vector<std::string> others = list_of_overdimensioned_axes(sel);
    const std::vector<size_t> shape = tensor.shape();
    // A view built for another selection or grid has no slice here.
    if (!tensor._storage || shape.size() != others.size() + 2)
        return Tensor();
    std::vector<size_t> leading;
    for (size_t i = 0; i < others.size(); ++i) {
        if (shape[i] == 0)
            return Tensor();
        const auto it = sel.overdim.find(others[i]);
        const int chosen = it == sel.overdim.end() ? 0 : it->second;
        // A selector filled before its axis lost coordinates may point past
        // the end; one without entries reads -1.
        const size_t last = shape[i] - 1;
        leading.push_back(chosen < 0 ? 0 : std::min(static_cast<size_t>(chosen), last));
    }
    return tensor[leading];
}

// ---------------------------------------------------------------- cells

std::string CorrectionTensorModel::text_for_cell(size_t row, size_t column,
                                                 const SliceSelection& sel) const {
    const Tensor deltas = current_slice_of(_permuted_correction, sel);
    const Tensor coords = current_slice_of(_permuted_grid, sel);
    if (!deltas._storage || !coords._storage || !deltas.has_indices({row, column}) ||
        !coords.has_indices({row, column}))
        return "N/A";
    const std::vector<double>& d = deltas.at({row, column});
    if (_table_type == TableType::Deltas)
        return values_text(d);
    const std::vector<double>& g = coords.at({row, column});
    if (g.size() != d.size())
        return "N/A";
    std::vector<double> real(d.size());
    for (size_t k = 0; k < d.size(); ++k)
        real[k] = g[k] + d[k];
    return values_text(real);
}

std::optional<std::vector<double>>
CorrectionTensorModel::values_from_cell_text(const std::string& text) {
    vyrn::vtree tree;
    try {
        tree = vyrn::json::parse(text);
    } catch (const std::exception& e) {
        vyrn::fprintln("cell text is not JSON: {}", std::string(e.what()));
        return std::nullopt;
    }
    if (!tree.is_list())
        return std::vector<double>();
    try {
        return finite_numbers(tree, "the cell");
    } catch (const std::exception& e) {
        vyrn::println(e.what());
        return std::nullopt;
    }
}

bool CorrectionTensorModel::set_cell_text(size_t row, size_t column, const std::string& text,
                                          const SliceSelection& sel) {
    const std::optional<std::vector<double>> values = values_from_cell_text(text);
    if (!values || values->size() != count_of_axes()) {
        vyrn::println("val.size() != count_of_axes()");
        return false;
    }
    const Tensor deltas = current_slice_of(_permuted_correction, sel);
    const Tensor coords = current_slice_of(_permuted_grid, sel);
    if (!deltas._storage || !coords._storage || !deltas.has_indices({row, column}) ||
        !coords.has_indices({row, column}))
        return false;
    std::vector<double> d = *values;
    if (_table_type == TableType::Real) {
        const std::vector<double>& g = coords.at({row, column});
        if (g.size() != d.size())
            return false;
        for (size_t k = 0; k < d.size(); ++k) {
            d[k] -= g[k];
            if (!std::isfinite(d[k]))
                return false;
        }
    }
    deltas.at({row, column}) = std::move(d);
    return true;
}

// ---------------------------------------------------------------- value trees

vyrn::vtree CorrectionTensorModel::grid_as_vtree() const {
    vyrn::vtree list(vyrn::vtree_type::list);
    for (const auto& coords : _grid)
        list.as_list().push_back(number_list(coords));
    return list;
}

vyrn::vtree CorrectionTensorModel::tensor_as_vtree(const Tensor& t) {
    vyrn::vtree shape(vyrn::vtree_type::list);
    for (size_t extent : t.shape())
        shape.as_list().emplace_back(static_cast<unsigned long long>(extent));
    vyrn::vtree storage(vyrn::vtree_type::list);
    if (t._storage)
        for (size_t i = 0; i < t.storage().size(); ++i)
            storage.as_list().push_back(number_list(t.storage()[i]));
    vyrn::vtree form;
    form["deltas"]["shape"] = shape;
    form["deltas"]["storage"] = storage;
    return form;
}

std::string CorrectionTensorModel::correction_table_as_string() const {
    vyrn::vtree all;
    all["grid"] = grid_as_vtree();
    all["deltas"] = correction_as_vtree();
    all["grid_tensor"] = grid_tensor_as_vtree();
    return vyrn::json::to_string(all, false);
}

// ---------------------------------------------------------------- download

std::string CorrectionTensorModel::read_download(const vyrn::vtree& result, size_t axes,
                                                 DownloadedTable* out) {
    if (!result.is_dict())
        return "the server sent no table";
    const vyrn::vtree* enable = result.member("enable");
    if (!enable || !enable->is_bool())
        return "the table has no boolean \"enable\"";
    const vyrn::vtree* grid = result.member("grid");
    if (!grid || !grid->is_list())
        return "the table has no \"grid\" list";
    if (grid->unsafe_list_const().size() < axes)
        return vyrn::format("the table's \"grid\" has {} lists for {} axes",
                            grid->unsafe_list_const().size(), axes);
    const vyrn::vtree* deltas = result.member("deltas");
    const vyrn::vtree* shape = deltas ? deltas->member("shape") : nullptr;
    const vyrn::vtree* storage = deltas ? deltas->member("storage") : nullptr;
    if (!shape || !storage || !storage->is_list())
        return "the table has no \"deltas\" with a \"shape\" and a \"storage\"";

    // The sizes are checked before anything of their size is built.
    std::vector<size_t> grid_extents;
    for (size_t k = 0; k < axes; ++k) {
        const vyrn::vtree& coords = grid->unsafe_list_const()[k];
        grid_extents.push_back(coords.is_list() ? coords.unsafe_list_const().size() : 0);
    }
    if (node_count(grid_extents) > max_nodes)
        return vyrn::format("the table's grid has more than {} nodes", max_nodes);

    DownloadedTable table;
    try {
        table.enable = enable->as_bool();
        for (size_t k = 0; k < axes; ++k)
            table.grid.push_back(finite_numbers(grid->unsafe_list_const()[k], "a grid list"));

        std::vector<size_t> extents;
        for (double e : finite_numbers(*shape, "the shape")) {
            if (e < 0 || e >= static_cast<double>(std::numeric_limits<size_t>::max()))
                return "the table's shape holds an extent that is no count";
            extents.push_back(static_cast<size_t>(e));
        }
        // Every node of a shape of more extents would lie off the group's
        // grid, and walking it costs its node count times its extents.
        if (extents.size() > axes)
            return vyrn::format("the table's shape has {} extents for {} axes", extents.size(),
                                axes);
        if (node_count(extents) > max_nodes)
            return vyrn::format("the table's shape has more than {} nodes", max_nodes);
        const size_t need = Tensor::checked_shape_product(extents);
        const auto& elements = storage->unsafe_list_const();
        if (elements.size() < need)
            return vyrn::format("the table's storage holds {} elements for a shape of {}",
                                elements.size(), need);
        std::vector<std::vector<double>> values;
        values.reserve(need);
        for (size_t i = 0; i < need; ++i)
            values.push_back(finite_numbers(elements[i], "a storage element"));
        table.deltas = Tensor(values, extents);
    } catch (const std::bad_alloc&) {
        return "the table cannot be read: out of memory";
    } catch (const std::exception& e) {
        return vyrn::format("the table cannot be read: {}", std::string(e.what()));
    }
    *out = std::move(table);
    return std::string();
}

// ---------------------------------------------------------------- CSV

CsvExport CorrectionTensorModel::correction_table_to_csv() const {
    std::vector<std::string> header;
    for (const std::string& name : _axis_names)
        header.push_back("Grid:" + name);
    for (const std::string& name : _axis_names)
        header.push_back("Real:" + name);
    CsvExport out;
    out.text = vyrn::join(header, ',') + "\n";
    if (!_permuted_correction._storage)
        return out;
    for (auto it = _permuted_correction.begin(); it != _permuted_correction.end(); ++it) {
        const std::vector<size_t>& idx = it.indices();
        const std::vector<double>& d = *it;
        if (!_permuted_grid._storage || !_permuted_grid.has_indices(idx) ||
            _permuted_grid.at(idx).size() != d.size()) {
            out.text.clear();
            out.error = "grid_coords.size() != deltas_coords.size()";
            return out;
        }
        const std::vector<double>& g = _permuted_grid.at(idx);
        std::string line;
        for (double c : g)
            line += vyrn::format("{}", c) + ",";
        for (size_t k = 0; k < g.size(); ++k)
            line += vyrn::format("{}", g[k] + d[k]) + ",";
        if (!line.empty())
            line.back() = '\n';
        else
            line = "\n";
        out.text += line;
    }
    return out;
}

size_t CorrectionTensorModel::max_csv_bytes() const {
    // The header's fields with their separators, the last one being the
    // line end: 2n fields of a node line likewise; and a carriage return
    // before each line feed.
    size_t header = 1;
    for (const std::string& name : _axis_names)
        header += 2 * (5 + name.size() + 1);
    return header + max_nodes * (2 * count_of_axes() * csv_field_bytes + 1);
}

size_t CorrectionTensorModel::max_csv_line_bytes() const {
    // The header of an export, or one of its node lines: 2n fields of at
    // most csv_field_bytes with their separators, and a carriage return.
    size_t header = 1;
    for (const std::string& name : _axis_names)
        header += 2 * (5 + name.size() + 1);
    return std::max(header, 2 * count_of_axes() * csv_field_bytes + 1);
}

namespace {

// strtod's reading of a field (in the C locale): the longest prefix that is
// a number, *end after it (at the start when there is none). The plain
// decimals an export holds are read with from_chars, which gives the same
// value without strtod's slow path for long digit strings.
double read_number(const std::string& field, const char** end) {
    const char* const text = field.c_str();
    const char* const stop = text + field.size();
    const char* const digits = text + (text != stop && *text == '-');
    const bool plain =
        digits != stop && *digits >= '0' && *digits <= '9' &&
        !(*digits == '0' && digits + 1 != stop && (digits[1] == 'x' || digits[1] == 'X'));
    if (plain) {
        double v = 0;
        const auto read = std::from_chars(text, stop, v);
        if (read.ec == std::errc()) {
            *end = read.ptr;
            return v;
        }
    }
    char* after = nullptr;
    const double v = vyrn::detail::c_strtod(text, &after);
    *end = after;
    return v;
}

// Calls f with every field of a line between commas, empty ones left out.
template <typename F> void for_each_field(std::string_view line, F f) {
    size_t begin = 0;
    while (begin <= line.size()) {
        size_t comma = line.find(',', begin);
        if (comma == std::string_view::npos)
            comma = line.size();
        if (comma > begin)
            f(line.substr(begin, comma - begin));
        begin = comma + 1;
    }
}

// The import of an exported text, fed line by line (blank lines are not
// fed): the header first, then one line per node. Checks every line and
// keeps only what it needs of it (the node's index and deltas), so the text
// itself is never held whole; apply() changes the model only after the last
// line passed.
class CsvImport {
public:
    explicit CsvImport(const CorrectionTensorModel& m)
        : _m(m), _n(m.count_of_axes()), _max_line(m.max_csv_line_bytes()) {}

    // The error text of the line (from 1), or empty. A line longer than
    // any export's is refused before it is split, for a header by its first
    // fields (what an unknown axis there shows), otherwise by its length.
    std::string add(std::string_view line, size_t number) {
        ++_lines;
        if (_lines > CorrectionTensorModel::max_nodes + 1)
            return vyrn::format("Wrong file format: more than {} lines",
                                CorrectionTensorModel::max_nodes);
        const bool too_long = line.size() > _max_line;
        if (too_long)
            line = line.substr(0, _max_line);
        if (_lines == 1) {
            std::string error = header(line);
            if (error.empty() && too_long)
                error = too_long_error(number);
            return error;
        }
        return node(line, number, too_long);
    }

    bool has_header() const { return _lines > 0; }
    size_t nodes() const { return _node_count; }

    // Every node delta 0, then the file's deltas, the last line naming a
    // node winning. While the tensors have the grid's shape (as the model
    // keeps them) the deltas are written into the elements in place: a
    // table of a million nodes costs far more to build again than to read.
    void apply(CorrectionTensorModel& m, const SliceSelection& sel) {
        const std::vector<size_t> shape = m.shape_of_tensor_by_grid();
        if (m._correction.shape() == shape && m._grid_tensor.shape() == shape) {
            for (auto it = m._correction.begin(); it != m._correction.end(); ++it)
                (*it).assign(_n, 0.0);
            m.repermute_views(sel);
        } else {
            m.reset_correction(sel);
        }
        std::vector<size_t> index(_n);
        for (size_t k = 0; k < _node_count; ++k) {
            std::copy_n(_indices.begin() + std::ptrdiff_t(k * _n), _n, index.begin());
            m._correction.at(index).assign(_deltas.begin() + std::ptrdiff_t(k * _n),
                                           _deltas.begin() + std::ptrdiff_t((k + 1) * _n));
        }
    }

private:
    std::string too_long_error(size_t number) const {
        return vyrn::format("Wrong file format: line {} is longer than {} bytes", number,
                            _max_line);
    }

    std::string header(std::string_view line) {
        std::vector<std::string> grid_names;
        std::vector<std::string> real_names;
        const std::vector<std::string> fields = fields_of(std::string(line), ',');
        for (const std::string& raw : fields) {
            const std::string field = trim_field(raw);
            const bool grid = field.compare(0, 5, "Grid:") == 0;
            const bool real = field.compare(0, 5, "Real:") == 0;
            // A column of an axis the group lacks has nowhere to go.
            if ((!grid && !real) || !_m.has_axis(field.substr(5)))
                return "Wrong file format: unknown axis -> " + quoted(field);
            (grid ? grid_names : real_names).push_back(field.substr(5));
        }
        for (const std::string& name : real_names)
            if (std::find(grid_names.begin(), grid_names.end(), name) == grid_names.end())
                return "Wrong file format: real axis must be in grid axis";
        _columns = fields.size();
        for (const std::string& name : grid_names)
            _grid_axis.push_back(static_cast<size_t>(index_in(_m._axis_names, name)));
        for (const std::string& name : real_names)
            _real_axis.push_back(static_cast<size_t>(index_in(_m._axis_names, name)));
        // Where each coordinate first appears on its axis: one look-up per
        // field instead of a walk along the axis, so a large table imports
        // in linear time. Exact equality of doubles, as the walk had (0 and
        // -0 are equal).
        _position.resize(_n);
        for (size_t k = 0; k < _n; ++k) {
            _position[k].reserve(_m._grid[k].size());
            for (size_t i = 0; i < _m._grid[k].size(); ++i)
                _position[k].emplace(_m._grid[k][i], i);
        }
        _g.resize(_n);
        _real.resize(_n);
        return {};
    }

    // A line cut at the longest length is checked field by field as far as
    // it goes (a number cut short is still a number, of a smaller
    // magnitude), and then refused for its length.
    std::string node(std::string_view line, size_t number, bool cut) {
        // The fields between commas, empty ones dropped (as fields_of has
        // them), read in place: a million lines make no strings.
        size_t count = 0;
        for_each_field(line, [&count](std::string_view) { ++count; });
        if (!cut && count != _columns)
            return "Count of words in line is not equal to header";
        _values.clear();
        std::string error;
        for_each_field(line, [&](std::string_view piece) {
            if (!error.empty())
                return;
            // A field of its own, ended by NUL: the number may not run on
            // into the next line.
            _field.assign(piece.data(), piece.size());
            const char* start = _field.c_str();
            const char* end = nullptr;
            const double v = read_number(_field, &end);
            if (end == start)
                error = "Wrong file format: not a number -> " + quoted(trim_field(_field));
            else if (!(std::fabs(v) < CorrectionTensorModel::max_csv_magnitude))
                error = vyrn::format("Wrong file format: a number beyond what the controller "
                                     "holds (line {}) -> {}",
                                     number, quoted(trim_field(_field)));
            else
                _values.push_back(v);
        });
        if (!error.empty())
            return error;
        if (cut)
            return too_long_error(number);
        // By position: the first values to the "Grid:" columns in header
        // order, the rest to the "Real:" columns.
        std::fill(_g.begin(), _g.end(), 0.0);
        for (size_t i = 0; i < _grid_axis.size(); ++i)
            _g[_grid_axis[i]] = _values[i];
        _real = _g;
        for (size_t i = 0; i < _real_axis.size(); ++i)
            _real[_real_axis[i]] = _values[_grid_axis.size() + i];
        // Checked whole before anything is kept: the last line naming a
        // node wins when they are applied in order.
        for (size_t k = 0; k < _n; ++k)
            if (_position[k].find(_g[k]) == _position[k].end())
                return "Wrong file format: cannot find coords in correction tensor";
        for (size_t k = 0; k < _n; ++k) {
            _indices.push_back(uint32_t(_position[k].find(_g[k])->second));
            _deltas.push_back(_real[k] - _g[k]);
        }
        ++_node_count;
        return {};
    }

    const CorrectionTensorModel& _m;
    const size_t _n;
    const size_t _max_line;
    size_t _lines = 0;
    size_t _columns = 0;
    std::vector<size_t> _grid_axis;
    std::vector<size_t> _real_axis;
    std::vector<std::unordered_map<double, size_t>> _position;
    std::vector<double> _values;
    std::string _field;
    std::vector<double> _g;
    std::vector<double> _real;
    // n entries per node kept, in file order.
    std::vector<uint32_t> _indices;
    std::vector<double> _deltas;
    size_t _node_count = 0;
};

} // namespace

std::string CorrectionTensorModel::apply_import_information(const std::string& text,
                                                            const SliceSelection& sel) {
    CsvImport import(*this);
    size_t number = 0;
    for (size_t begin = 0; begin < text.size();) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        ++number;
        if (end > begin) {
            const std::string error =
                import.add(std::string_view(text).substr(begin, end - begin), number);
            if (!error.empty())
                return error;
        }
        begin = end + 1;
    }
    if (!import.has_header())
        return "Wrong file format: no header";
    import.apply(*this, sel);
    // One line for the whole file: a line per node made a large import
    // spend most of its time on the console.
    vyrn::fprintln("import: {} lines applied to {} nodes", import.nodes(),
                   node_count(shape_of_tensor_by_grid()));
    return std::string();
}

CsvFileImport CorrectionTensorModel::import_csv_file(const QString& path,
                                                     const SliceSelection& sel) {
    CsvFileImport result;
    auto file_error = [&path](vyrn::user_file_problem problem) {
        // The text names the path as the user picked it.
        problem.path = path.toStdString();
        return problem.text();
    };
    vyrn::user_file file = vyrn::user_file::open(user_file_system_path(path), max_csv_bytes());
    if (!file.ok()) {
        result.file_error = file_error(file.problem());
        return result;
    }
    CsvImport import(*this);
    // The bytes of the line being read: never more than one byte past the
    // longest line a file may hold. A longer line is taken as far as that and
    // refused at once (by its first fields, or its length), without reading
    // the rest of it.
    std::string line;
    const size_t keep = max_csv_line_bytes() + 1;
    int64_t offset = 0;     // of the next byte read, from the file's start
    int64_t line_start = 0; // offset of the line's first byte
    size_t number = 1;
    std::vector<char> chunk(65536);
    // Takes the line read: false, with the reason in the result, when it is
    // refused.
    auto end_line = [&](bool cut) -> bool {
        if (!line.empty()) {
            // What is kept of a line that was cut may end inside a
            // character: only a NUL is taken from it then, as the line is
            // refused for its length anyway.
            const vyrn::user_file_problem text =
                vyrn::check_user_text(line.data(), line.size(), line_start);
            if (text && (!cut || text.kind == vyrn::user_file_error::nul_byte)) {
                result.file_error = file_error(text);
                return false;
            }
            result.format_error = import.add(line, number);
            if (!result.format_error.empty())
                return false;
        }
        line.clear();
        ++number;
        return true;
    };
    for (bool first = true;; first = false) {
        const int64_t got = file.read(chunk.data(), chunk.size());
        if (got < 0) {
            result.file_error = file_error(file.problem());
            return result;
        }
        if (got == 0)
            break;
        size_t at = 0;
        // A leading byte-order mark is no part of the header.
        if (first && got >= 3 && std::memcmp(chunk.data(), "\xEF\xBB\xBF", 3) == 0)
            at = 3;
        if (first)
            line_start = int64_t(at);
        while (at < size_t(got)) {
            const char* from = chunk.data() + at;
            const void* lf = std::memchr(from, '\n', size_t(got) - at);
            const size_t piece =
                lf ? size_t(static_cast<const char*>(lf) - from) : size_t(got) - at;
            const size_t room = keep - line.size();
            if (piece >= room) {
                line.append(from, room);
                end_line(true);
                return result;
            }
            line.append(from, piece);
            at += piece;
            if (lf) {
                if (!end_line(false))
                    return result;
                ++at;
                line_start = offset + int64_t(at);
            }
        }
        offset += got;
    }
    if (!end_line(false))
        return result;
    if (!import.has_header()) {
        result.format_error = "Wrong file format: no header";
        return result;
    }
    import.apply(*this, sel);
    result.lines = import.nodes();
    vyrn::fprintln("import: {} lines applied to {} nodes", import.nodes(),
                   node_count(shape_of_tensor_by_grid()));
    return result;
}
