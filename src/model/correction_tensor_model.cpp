#include "correction_tensor_model.h"

#include <algorithm>
#include <cmath>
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
    const int h = index_of_horizontal_axis(sel);
    const int v = index_of_vertical_axis(sel);
    if (count_of_axes() < 2) {
        // No slice can be chosen; the views cover every node in group order.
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

std::string CorrectionTensorModel::apply_import_information(const std::string& text,
                                                            const SliceSelection& sel) {
    // A legal file names each node on one line at most: counted before the
    // text is split, so a file of millions of short lines costs no memory.
    size_t line_count = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] != '\n' && (i + 1 == text.size() || text[i + 1] == '\n'))
            ++line_count;
    if (line_count > max_nodes + 1)
        return vyrn::format("Wrong file format: more than {} lines", max_nodes);
    const std::vector<std::string> lines = vyrn::split(text, '\n');
    if (lines.empty())
        return "Wrong file format: no header";

    std::vector<std::string> grid_names;
    std::vector<std::string> real_names;
    const std::vector<std::string> header = fields_of(lines[0], ',');
    for (const std::string& raw : header) {
        const std::string field = trim_field(raw);
        const bool grid = field.compare(0, 5, "Grid:") == 0;
        const bool real = field.compare(0, 5, "Real:") == 0;
        // A column of an axis the group lacks has nowhere to go.
        if ((!grid && !real) || !has_axis(field.substr(5)))
            return "Wrong file format: unknown axis -> " + quoted(field);
        (grid ? grid_names : real_names).push_back(field.substr(5));
    }
    for (const std::string& name : real_names)
        if (std::find(grid_names.begin(), grid_names.end(), name) == grid_names.end())
            return "Wrong file format: real axis must be in grid axis";
    const size_t n = count_of_axes();
    std::vector<size_t> grid_axis(grid_names.size());
    for (size_t i = 0; i < grid_names.size(); ++i)
        grid_axis[i] = static_cast<size_t>(index_in(_axis_names, grid_names[i]));
    std::vector<size_t> real_axis(real_names.size());
    for (size_t i = 0; i < real_names.size(); ++i)
        real_axis[i] = static_cast<size_t>(index_in(_axis_names, real_names[i]));
    // Where each coordinate first appears on its axis: one look-up per field
    // instead of a walk along the axis, so a large table imports in linear
    // time. Exact equality of doubles, as the walk had (0 and -0 are equal).
    std::vector<std::unordered_map<double, size_t>> position(n);
    for (size_t k = 0; k < n; ++k) {
        position[k].reserve(_grid[k].size());
        for (size_t i = 0; i < _grid[k].size(); ++i)
            position[k].emplace(_grid[k][i], i);
    }

    // Checked whole before anything changes: the deltas of every line, by
    // storage offset (the last line naming a node wins).
    std::vector<std::pair<std::vector<size_t>, std::vector<double>>> nodes;
    nodes.reserve(lines.size() - 1);
    std::vector<double> values;
    std::vector<double> g(n);
    std::vector<double> m(n);
    for (size_t l = 1; l < lines.size(); ++l) {
        const std::vector<std::string> fields = fields_of(lines[l], ',');
        if (fields.size() != header.size())
            return "Count of words in line is not equal to header";
        values.clear();
        for (const std::string& field : fields) {
            const char* start = field.c_str();
            char* end = nullptr;
            const double v = vyrn::detail::c_strtod(start, &end);
            if (end == start)
                return "Wrong file format: not a number -> " + quoted(trim_field(field));
            if (!(std::fabs(v) < max_csv_magnitude))
                return vyrn::format("Wrong file format: a number beyond what the controller "
                                    "holds (line {}) -> {}",
                                    l + 1, quoted(trim_field(field)));
            values.push_back(v);
        }
        // By position: the first values to the "Grid:" columns in header
        // order, the rest to the "Real:" columns.
        std::fill(g.begin(), g.end(), 0.0);
        for (size_t i = 0; i < grid_axis.size(); ++i)
            g[grid_axis[i]] = values[i];
        m = g;
        for (size_t i = 0; i < real_axis.size(); ++i)
            m[real_axis[i]] = values[grid_axis.size() + i];

        std::vector<size_t> index(n);
        std::vector<double> delta(n);
        for (size_t k = 0; k < n; ++k) {
            const auto found = position[k].find(g[k]);
            if (found == position[k].end())
                return "Wrong file format: cannot find coords in correction tensor";
            index[k] = found->second;
            delta[k] = m[k] - g[k];
        }
        nodes.emplace_back(std::move(index), std::move(delta));
    }

    reset_correction(sel);
    for (auto& node : nodes)
        _correction.at(node.first) = std::move(node.second);
    update_correction_tensor(sel);
    // One line for the whole file: a line per node made a large import
    // spend most of its time on the console.
    vyrn::fprintln("import: {} lines applied to {} nodes", nodes.size(),
                   node_count(shape_of_tensor_by_grid()));
    return std::string();
}
