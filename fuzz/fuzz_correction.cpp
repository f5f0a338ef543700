// The multi-axis correction table on arbitrary bytes. The first byte picks
// the path (bit 0), the group's axis count 1 to 4 (bits 1-2), the table type
// (bit 3) and the slice: which axes span it and where the others stand
// (bits 4-7); the rest is the text.
//  - Download: the text as the server's JSON reply, through read_download
//    and then the dialog's steps: the grid written into the coordinate
//    editors and read back, the correction tensor fitted to it, the deltas
//    put in and fitted again, the slice's cell texts, the CSV export and
//    its import into the same table. A read table stays within the node
//    limit; the grid read back from the editors is taken; the tensor has
//    the grid's shape with one value per axis in every element.
//  - Import: the text as a CSV file applied to a table of a fixed grid.
// Either import, when refused, leaves the table as it was.
//
// The dialog's steps run for tables of at most 4,096 nodes: they allocate
// for every node in several tensors, texts and value trees, so that under
// the sanitizers a table of 60,000 nodes takes tens of seconds in the
// allocator and page faults, and one of a million (the limit) minutes.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include <vyrn/fprint/fprint.h>
#include <vyrn/io/stream.h>
#include <vyrn/vtree/json.h>

#include "model/correction_tensor_model.h"

namespace {

constexpr size_t kWalkedNodes = 4096;
constexpr size_t kWalkedSide = 64;

const std::vector<std::string> kNames = {"X", "Y", "Z", "W"};

SliceSelection selection(uint8_t choice, const std::vector<std::string>& names) {
    SliceSelection sel;
    const size_t n = names.size();
    const size_t v = (choice & 3) % n;
    sel.vertical = names[v];
    if (n > 1) {
        size_t h = (v + 1 + ((choice >> 2) & 1)) % n;
        if (h == v)
            h = (v + 1) % n;
        sel.horizontal = names[h];
    }
    // The selectors of the other axes: -1 (empty) to 2.
    for (const std::string& name : names)
        if (name != sel.vertical && name != sel.horizontal)
            sel.overdim[name] = int((choice >> 3) & 1) * 3 - 1;
    return sel;
}

void check_shape(const CorrectionTensorModel& m) {
    if (m._correction.shape() != m.shape_of_tensor_by_grid())
        __builtin_trap();
    if (m._correction._storage)
        for (size_t i = 0; i < m._correction.storage().size(); ++i)
            if (m._correction.storage()[i].size() != m.count_of_axes())
                __builtin_trap();
}

// An import that is refused changes nothing.
void import(CorrectionTensorModel& m, const std::string& text, const SliceSelection& sel) {
    const std::string before = m.correction_table_as_string();
    if (!m.apply_import_information(text, sel).empty() && m.correction_table_as_string() != before)
        __builtin_trap();
    check_shape(m);
}

void download(const std::string& text, const std::vector<std::string>& names,
              const SliceSelection& sel, TableType type) {
    vyrn::vtree reply;
    try {
        reply = vyrn::json::parse(text);
    } catch (const std::exception&) {
        return;
    }
    DownloadedTable table;
    if (!CorrectionTensorModel::read_download(reply, names.size(), &table).empty())
        return;
    std::vector<size_t> extents;
    for (const auto& coords : table.grid)
        extents.push_back(coords.size());
    const size_t nodes = std::max(CorrectionTensorModel::node_count(extents),
                                  CorrectionTensorModel::node_count(table.deltas.shape()));
    if (nodes > CorrectionTensorModel::max_nodes)
        __builtin_trap();
    if (nodes > kWalkedNodes)
        return;

    CorrectionTensorModel m;
    m._table_type = type;
    m.set_axes_names(names, sel);
    m.set_grid(table.grid);
    std::vector<std::string> editors;
    for (const auto& coords : m._grid) {
        std::string t;
        for (double c : coords)
            t += vyrn::format("{}", c) + ",";
        editors.push_back(t);
    }
    if (!m.update_grid_from_ui(editors).empty())
        __builtin_trap();
    m.update_correction_tensor(sel);
    m.set_correction(table.deltas);
    m.update_correction_tensor(sel);
    check_shape(m);

    const size_t rows = std::min(m.vertical_coords(sel).size(), kWalkedSide);
    const size_t columns = std::min(m.horizontal_coords(sel).size(), kWalkedSide);
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < columns; ++c)
            m.text_for_cell(r, c, sel);
    const CsvExport csv = m.correction_table_to_csv();
    if (csv.error.empty())
        import(m, csv.text, sel);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vyrn::test_width_ostream discard;
    vyrn::current_ostream = &discard; // the model prints every imported node

    if (size == 0)
        return 0;
    const uint8_t control = data[0];
    const std::vector<std::string> names(kNames.begin(), kNames.begin() + ((control >> 1) & 3) + 1);
    const SliceSelection sel = selection(uint8_t(control >> 4), names);
    const TableType type = (control & 8) ? TableType::Deltas : TableType::Real;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    if ((control & 1) == 0) {
        download(text, names, sel, type);
        return 0;
    }
    CorrectionTensorModel m;
    m._table_type = type;
    m.set_axes_names(names, sel);
    const std::vector<std::string> grid = {"0,1,2", "0,0.5", "-1,1", "5"};
    m.update_grid_from_ui(
        std::vector<std::string>(grid.begin(), grid.begin() + long(names.size())));
    m.update_correction_tensor(sel);
    import(m, text, sel);
    return 0;
}
