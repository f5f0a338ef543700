/*
 * A panel editing a one-axis correction table of Point and Value rows, with a read-only Delta
 * column equal to Point minus Value. The table is kept ending in one empty trailing row, and
 * typing into that row adds a new one. Each cell change runs two handlers in order: the
 * trailing-row rule, then the rule that empties non-numeric text and recomputes Delta. Whole
 * tables come in as points with relative deltas, or from CSV, sort and reverse, each rebuilt
 * through append_row with the table's signals blocked. They go out as absolute or relative pairs,
 * as CSV text, or through a send check. Column widths, and the panel's own width, follow the texts
 * and are refitted once after each burst of row changes.
 */
#include "oneaxiscorrectiontable.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include <QCheckBox>
#include <QDebug>
#include <QFileInfo>
#include <QFont>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <vyrn/fprint/fprint.h>

#include "model/RaiiSignalBlocker.h"
#include "model/one_axis_correction_csv.h"
#include "model/user_file.h"
#include "ui/widgets/filedialogs.h"
#include "ui/widgets/statusnote.h"

namespace {

// Column indices, the narrowest width a column is given, and the fixed row height, in pixels.
constexpr int kPointColumn = 0;
constexpr int kValueColumn = 1;
constexpr int kDeltaColumn = 2;
constexpr int kColumnWidth = 100;
constexpr int kRowHeight = 15;

// Digits, minus and dot only: "1e5", "+3", "2,5" and " 2" all fail.
bool is_number_char(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
           c == QLatin1Char('.');
}

bool has_only_number_chars(const QString& text) {
    return std::all_of(text.begin(), text.end(), is_number_char);
}

// A cell text read as a number: the whole text must be one ("1-2", "-" and ""
// are not), and anything else reads as 0.
double read_number(const QString& text) {
    if (!has_only_number_chars(text))
        return 0.0;
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

// Minus zero compares equal to zero, so it comes back as plus zero. Reverse negates a point of 0
// to -0, and the cell still shows "0".
double without_negative_zero(double x) {
    return x == 0.0 ? 0.0 : x;
}

// The Delta column: six significant digits, shortest form.
QString delta_text(double x) {
    return QString::number(without_negative_zero(x), 'g', 6);
}

// Point and Value written by the panel: six significant digits, but never in
// exponent form. These cells accept only digits, '-' and '.', so a text such
// as "1e-05" or "1.23457e+06" would be emptied by the very check it has to
// pass, and the row's number lost.
QString cell_text(double x) {
    x = without_negative_zero(x);
    const QString general = QString::number(x, 'g', 6);
    if (!general.contains(QLatin1Char('e')) || !std::isfinite(x))
        return general;
    // 1234567 gives "1.23457e+06", exponent 6, and 0 decimals, so "1234570". 0.00001 gives
    // "1.00000e-05", exponent -5, and 10 decimals, so "0.0000100000", trimmed below to "0.00001".
    const QString scientific = QString::number(x, 'e', 5);
    const int exponent = scientific.section(QLatin1Char('e'), 1).toInt();
    QString fixed = QString::number(scientific.toDouble(), 'f', std::max(0, 5 - exponent));
    // Only a text with a decimal point has trailing zeros trimmed; "1234570" keeps its zero.
    if (fixed.contains(QLatin1Char('.'))) {
        while (fixed.endsWith(QLatin1Char('0')))
            fixed.chop(1);
        if (fixed.endsWith(QLatin1Char('.')))
            fixed.chop(1);
    }
    return fixed;
}

} // namespace

OneAxisCorrectionTable::OneAxisCorrectionTable(QWidget* parent)
    : QWidget(parent), help_label(new QLabel(this)), note_label(new QLabel(this)),
      tableWidget(new QTableWidget(this)),
      sendButton(new QPushButton(QStringLiteral("Send"), this)),
      deleteButton(new QPushButton(QStringLiteral("Delete"), this)),
      importButton(new QPushButton(QStringLiteral("Import"), this)),
      exportButton(new QPushButton(QStringLiteral("Export"), this)),
      sortButton(new QPushButton(QStringLiteral("Sort"), this)),
      reverseButton(new QPushButton(QStringLiteral("Reverse"), this)),
      checkBox(new QCheckBox(QStringLiteral("Enable correction"), this)) {
    help_label->setText(QStringLiteral("Таблица одноосевой коррекции:"));
    note_label->setObjectName(QStringLiteral("l_note"));
    note_label->setWordWrap(true);
    // Names and reasons come from the network: never taken as markup.
    note_label->setTextFormat(Qt::PlainText);
    note_label->setStyleSheet(QStringLiteral("QLabel { color: #b00020; }"));
    note_label->hide();
    checkBox->setChecked(false);
    setup_ui();

    QFont font = tableWidget->font();
    font.setPointSize(8);
    tableWidget->setFont(font);
    tableWidget->verticalHeader()->setMinimumSectionSize(kRowHeight);
    tableWidget->verticalHeader()->setDefaultSectionSize(kRowHeight);

    fit_columns();
    setMinimumWidth(natural_width);
    // Each change of the rows fits the columns again, once the change is
    // whole (an import adds thousands of rows one by one).
    const auto later = [this] {
        // Any number of row signals within one pass of the event loop schedules a single fit. The
        // flag is cleared just before that fit runs.
        if (fit_pending)
            return;
        fit_pending = true;
        // With this panel as the context, the fit is dropped if the panel is gone before the timer
        // fires.
        QTimer::singleShot(0, this, [this] {
            fit_pending = false;
            fit_columns();
        });
    };
    QAbstractItemModel* rows = tableWidget->model();
    connect(rows, &QAbstractItemModel::dataChanged, this, later);
    connect(rows, &QAbstractItemModel::rowsInserted, this, later);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, later);
    connect(rows, &QAbstractItemModel::modelReset, this, later);

    // The trailing-row rule runs before the Delta rule on every cell change.
    connect(tableWidget, &QTableWidget::cellChanged, this,
            [this](int, int) { table_edited_finish_handler(); });
    // Qt calls the slots of one signal in the order they were connected, so Delta is worked out
    // after the trailing row exists.
    connect(tableWidget, &QTableWidget::cellChanged, this,
            &OneAxisCorrectionTable::item_edited_finish_handler);
    connect(deleteButton, &QPushButton::clicked, this, &OneAxisCorrectionTable::delete_row_handler);
    connect(exportButton, &QPushButton::clicked, this, &OneAxisCorrectionTable::export_csv_handler);
    connect(importButton, &QPushButton::clicked, this, &OneAxisCorrectionTable::import_csv_handler);
    connect(sortButton, &QPushButton::clicked, this, &OneAxisCorrectionTable::sort_handler);
    connect(reverseButton, &QPushButton::clicked, this, &OneAxisCorrectionTable::reverse_handler);
    connect(checkBox, &QCheckBox::stateChanged, this,
            &OneAxisCorrectionTable::checkBox_state_changed_handler);

    // The one row made by setup_ui is the first trailing row and needs its three items.
    init_row(0);
}

void OneAxisCorrectionTable::fit_columns() {
    // As wide as the widest text of each column (the rows a table measures:
    // those in view, or the first thousand), never narrower than before.
    for (int column = 0; column < 3; ++column)
        tableWidget->setColumnWidth(
            column,
            std::max({kColumnWidth,
                      static_cast<const QAbstractItemView*>(tableWidget)->sizeHintForColumn(column),
                      tableWidget->horizontalHeader()->sectionSizeHint(column)}));
    // Sums the fitted widths, including any left wider from an earlier fit.
    int columns = 0;
    for (int column = 0; column < 3; ++column)
        columns += tableWidget->columnWidth(column);
    // The row numbers, the frame, the scroll bar and the panel's margins.
    const int before = natural_width;
    natural_width = columns + tableWidget->verticalHeader()->sizeHint().width() + 50;
    // Never wider than its columns; the owner may let it be narrower.
    setMaximumWidth(natural_width);
    if (minimumWidth() > natural_width)
        setMinimumWidth(natural_width);
    // Shown whole, it stays whole as its columns widen: the room comes from
    // its neighbours in the splitter, as far as they can give it (the page
    // sets how far). A width the engineer dragged it to stays.
    auto* splitter = qobject_cast<QSplitter*>(parentWidget());
    const int index = splitter ? splitter->indexOf(this) : -1;
    // Nothing moves when the panel is not in a splitter, is hidden, has been dragged narrower than
    // its last natural width, or is already wide enough.
    if (index < 0 || !isVisible() || width() < before || width() >= natural_width)
        return;
    QList<int> sizes = splitter->sizes();
    // Neighbours give room in splitter order, each keeping at least one pixel. Sizes {300, 200,
    // 400} with this panel at index 1 and a natural width of 260: the first neighbour gives 60,
    // giving {240, 260, 400}.
    int wanted = natural_width - sizes[index];
    for (int i = 0; i < sizes.size() && wanted > 0; ++i) {
        if (i == index)
            continue;
        const int taken = std::min(wanted, std::max(0, sizes[i] - 1));
        sizes[i] -= taken;
        sizes[index] += taken;
        wanted -= taken;
    }
    splitter->setSizes(sizes);
}

OneAxisCorrectionTable::~OneAxisCorrectionTable() {
    // The rows go with the table after this: nothing is fitted any more.
    tableWidget->model()->disconnect(this);
}

// As wide as the fitted columns; the height is the layout's own.
QSize OneAxisCorrectionTable::sizeHint() const {
    return {natural_width, QWidget::sizeHint().height()};
}

// One row only: init_row fills it afterwards in the constructor.
void OneAxisCorrectionTable::setup_ui() {
    tableWidget->setColumnCount(3);
    tableWidget->setRowCount(1);
    tableWidget->setHorizontalHeaderLabels(
        {QStringLiteral("Point"), QStringLiteral("Value"), QStringLiteral("Delta")});

    auto* buttons = new QGridLayout;
    buttons->addWidget(sendButton, 0, 0);
    buttons->addWidget(deleteButton, 0, 1);
    buttons->addWidget(importButton, 1, 0);
    buttons->addWidget(exportButton, 1, 1);
    buttons->addWidget(sortButton, 2, 0);
    buttons->addWidget(reverseButton, 2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(help_label);
    layout->addWidget(note_label);
    layout->addWidget(tableWidget);
    layout->addLayout(buttons);
    layout->addWidget(checkBox);
}

// Every row gets all three items, so item() returns non-null for them. Point and Value stay
// editable, and Delta is made read-only.
void OneAxisCorrectionTable::init_row(int row) {
    for (int column = 0; column < 3; ++column)
        tableWidget->setItem(row, column, new QTableWidgetItem);
    set_field_as_readonly(row, kDeltaColumn);
}

void OneAxisCorrectionTable::set_field_as_readonly(int row, int column) {
    if (QTableWidgetItem* item = tableWidget->item(row, column))
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
}

void OneAxisCorrectionTable::clean_if_not_valid(QTableWidgetItem* item) {
    const QString text = item->text();
    if (text.isEmpty() || has_only_number_chars(text))
        return;
    // Emptying the cell is itself a cell change: with signals live, both handlers run again on the
    // now-empty row and set Delta. The throw then ends the outer run, where it is caught and
    // printed.
    item->setText(QString());
    throw std::runtime_error("not a number");
}

void OneAxisCorrectionTable::delete_row(int row) {
    tableWidget->removeRow(row);
}

// All rows but the trailing one; 0 when the table has no rows at all.
int OneAxisCorrectionTable::data_rows() const {
    return std::max(0, tableWidget->rowCount() - 1);
}

QString OneAxisCorrectionTable::get_item_text(int row, int column) const {
    const QTableWidgetItem* item = tableWidget->item(row, column);
    return item ? item->text() : QString();
}

// Absolute pairs; an empty or invalid cell reads as 0.
std::pair<double, double> OneAxisCorrectionTable::get_row_as_pair(int row) const {
    return {read_number(get_item_text(row, kPointColumn)),
            read_number(get_item_text(row, kValueColumn))};
}

std::pair<double, double> OneAxisCorrectionTable::get_row_as_pair_relative(int row) const {
    const auto [point, value] = get_row_as_pair(row);
    // The second member is the Delta: Point 10 and Value 9.5 give (10, 0.5).
    return {point, point - value};
}

std::vector<std::pair<double, double>>
OneAxisCorrectionTable::get_table_as_vector_relative() const {
    std::vector<std::pair<double, double>> table;
    for (int row = 0; row < data_rows(); ++row)
        table.push_back(get_row_as_pair_relative(row));
    return table;
}

std::vector<std::pair<double, double>> OneAxisCorrectionTable::get_table_as_vector() const {
    std::vector<std::pair<double, double>> table;
    for (int row = 0; row < data_rows(); ++row)
        table.push_back(get_row_as_pair(row));
    return table;
}

bool OneAxisCorrectionTable::correction_is_enabled() const {
    // Needs the box checked and at least one row before the trailing one.
    return checkBox->isChecked() && tableWidget->rowCount() > 1;
}

// Both callers in this file hold the table's signals blocked. Unblocked, setting the Point text
// would fire the trailing-row rule and add a row after this one.
void OneAxisCorrectionTable::append_row(const QString& point, const QString& value) {
    const int row = tableWidget->rowCount();
    tableWidget->insertRow(row);
    init_row(row);
    tableWidget->item(row, kPointColumn)->setText(point);
    tableWidget->item(row, kValueColumn)->setText(value);
    // Called directly because blocked signals would not run it; this is what fills Delta for the
    // row. The column is ignored.
    item_edited_finish_handler(row, kPointColumn);
}

void OneAxisCorrectionTable::update_table_with_relative_delta(
    std::tuple<std::vector<double>, std::vector<double>, bool> table) {
    const auto& [points, deltas, enabled] = table;
    tableWidget->clearContents();
    tableWidget->setRowCount(0);
    {
        RaiiSignalBlocker quiet(tableWidget);
        for (size_t i = 0; i < points.size(); ++i) {
            // The client delivers a delta per point; a point without one is
            // shown uncorrected rather than read past the list's end.
            const double delta = i < deltas.size() ? deltas[i] : 0.0;
            // Value is rebuilt as point minus delta, undoing get_row_as_pair_relative: (10, 0.5)
            // gives Value 9.5. A missing delta gives Value equal to Point.
            append_row(cell_text(points[i]), cell_text(points[i] - delta));
        }
        append_row(QString(), QString());
    }
    // Set only after the rows: the caller's flag decides, not the rows rebuilt.
    checkBox->setChecked(enabled);
    checkBox_state_changed_handler(checkBox->checkState());
}

void OneAxisCorrectionTable::update_table_with_relative_delta(
    std::vector<std::pair<double, double>> table, bool enabled) {
    std::vector<double> points;
    std::vector<double> deltas;
    for (const auto& [point, delta] : table) {
        points.push_back(point);
        deltas.push_back(delta);
    }
    update_table_with_relative_delta(std::make_tuple(points, deltas, enabled));
}

void OneAxisCorrectionTable::table_edited_finish_handler() {
    try {
        // Only the last row counts; text typed into any other row adds nothing.
        const int last = tableWidget->rowCount() - 1;
        if (last < 0)
            return;
        const auto filled = [&](int column) {
            const QTableWidgetItem* item = tableWidget->item(last, column);
            return item && !item->text().isEmpty();
        };
        if (filled(kPointColumn) || filled(kValueColumn)) {
            tableWidget->insertRow(last + 1);
            init_row(last + 1);
        }
    } catch (const std::exception& e) {
        vyrn::fprintln("table_edited_finish_handler: exception: {}", e.what());
    }
}

void OneAxisCorrectionTable::item_edited_finish_handler(int row, int /*column*/) {
    try {
        QTableWidgetItem* point = tableWidget->item(row, kPointColumn);
        QTableWidgetItem* value = tableWidget->item(row, kValueColumn);
        QTableWidgetItem* delta = tableWidget->item(row, kDeltaColumn);
        // A row whose three items are not all in place yet is left alone.
        if (!point || !value || !delta)
            return;
        clean_if_not_valid(point);
        clean_if_not_valid(value);
        // Point "10" and Value "9.5" give "0.5"; a cell emptied as invalid counts as 0.
        const QString text = delta_text(read_number(point->text()) - read_number(value->text()));
        // Setting the same text again is no change; comparing first keeps the
        // rule from feeding itself.
        if (delta->text() != text)
            delta->setText(text);
    } catch (const std::exception& e) {
        vyrn::fprintln("item_edited_finish_handler: exception: {}", e.what());
    }
}

void OneAxisCorrectionTable::delete_row_handler() {
    try {
        // The trailing row cannot be deleted, so the table keeps its empty last row.
        const int row = tableWidget->currentRow();
        // No current row, or the trailing row: nothing to delete.
        if (row < 0 || row >= tableWidget->rowCount() - 1)
            return;
        delete_row(row);
    } catch (const std::exception& e) {
        vyrn::fprintln("delete_row_handler: exception: {}", e.what());
    }
}

void OneAxisCorrectionTable::sort_handler() {
    // Rebuilding turns blank cells into numbers: a row with an empty Value becomes (p, p), and
    // comes back with Value "0".
    auto table = get_table_as_vector_relative();
    // Read before the rebuild, which resets the box. An empty table reads as not enabled, so
    // sorting it unchecks the box.
    const bool enabled = correction_is_enabled();
    std::stable_sort(table.begin(), table.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    update_table_with_relative_delta(table, enabled);
}

void OneAxisCorrectionTable::reverse_handler() {
    // Negating both members mirrors the whole table: value = -p - (-d), so Point 10 and Value 9.5
    // come back as -10 and -9.5. The row order does not change.
    auto table = get_table_as_vector_relative();
    const bool enabled = correction_is_enabled();
    for (auto& [point, delta] : table) {
        point = -point;
        delta = -delta;
    }
    update_table_with_relative_delta(table, enabled);
}

void OneAxisCorrectionTable::checkBox_state_changed_handler(int /*state*/) {}

// The raw cell texts, unchecked, as CSV rows.
std::vector<OneAxisCsvRow> OneAxisCorrectionTable::data_row_texts() const {
    std::vector<OneAxisCsvRow> rows;
    for (int row = 0; row < data_rows(); ++row)
        rows.push_back({get_item_text(row, kPointColumn), get_item_text(row, kValueColumn)});
    return rows;
}

QString OneAxisCorrectionTable::export_csv() const {
    return OneAxisCorrectionCsv::write(data_row_texts());
}

void OneAxisCorrectionTable::import_csv(QString text) {
    // Any read error leaves the table as it was; only a clean read replaces it.
    const OneAxisCsvRead read = OneAxisCorrectionCsv::read(text);
    if (!read.error.empty()) {
        show_import_error(read.error);
        return;
    }
    fill_from(read.rows);
}

void OneAxisCorrectionTable::show_import_error(const std::string& error) {
    vyrn::fprintln("import_csv: {}; the table stays as it was", error);
    QMessageBox::critical(this, QStringLiteral("Import failed"),
                          QStringLiteral("The table was not imported and stays as it was: %1.")
                              .arg(QString::fromStdString(error)),
                          QMessageBox::Ok);
}

std::string OneAxisCorrectionTable::send_refusal() const {
    // Indexed by column, which matches kPointColumn 0 and kValueColumn 1.
    static const char* const names[] = {"Point", "Value"};
    for (int row = 0; row < data_rows(); ++row) {
        for (int column : {kPointColumn, kValueColumn}) {
            const QString text = get_item_text(row, column);
            if (text.isEmpty())
                return vyrn::format("row {}: the {} cell is empty", row + 1, names[column]);
            // Uses the CSV module's number test, not the character rule used on cells.
            if (!OneAxisCorrectionCsv::is_number(text))
                return vyrn::format("row {}: the {} cell \"{}\" is not a number", row + 1,
                                    names[column], quote_field(text).toStdString());
        }
    }
    return std::string();
}

void OneAxisCorrectionTable::set_note(const QString& text) {
    note_label->setText(text);
    // An empty text hides the label, so no empty red line is shown.
    note_label->setVisible(!text.isEmpty());
}

QString OneAxisCorrectionTable::note() const {
    return note_label->text();
}

void OneAxisCorrectionTable::show_no_table(const QString& why) {
    // Leaves only the trailing row, with correction unchecked, before the note is set.
    update_table_with_relative_delta(
        std::make_tuple(std::vector<double>(), std::vector<double>(), false));
    set_note(why);
}

void OneAxisCorrectionTable::show_send_failure(const QString& text) {
    vyrn::fprintln("send failed: {}", text.toStdString());
    // Owned by the window, not by this panel: the panel is disabled while the
    // link is down, and a box it owned would be disabled with it, its OK
    // button dead.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Send failed"), text, QMessageBox::Ok,
                    window());
    // The text is shown as written, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool OneAxisCorrectionTable::table_can_be_sent() {
    const std::string refusal = send_refusal();
    if (refusal.empty())
        return true;
    vyrn::fprintln("send refused: {}", refusal);
    QMessageBox::critical(
        this, QStringLiteral("Send refused"),
        QStringLiteral("The table was not sent: %1.").arg(QString::fromStdString(refusal)),
        QMessageBox::Ok);
    return false;
}

// Unlike update_table_with_relative_delta, the rows keep their texts as read, without
// reformatting. With signals blocked, no row grows a trailing row of its own; one empty row is
// appended at the end.
void OneAxisCorrectionTable::fill_from(const std::vector<OneAxisCsvRow>& rows) {
    tableWidget->clearContents();
    tableWidget->setRowCount(0);
    RaiiSignalBlocker quiet(tableWidget);
    for (const OneAxisCsvRow& row : rows)
        append_row(row.point, row.value);
    append_row(QString(), QString());
}

void OneAxisCorrectionTable::export_csv_handler() {
    try {
        QString name = FileDialogs::get().getSaveFileName(this, tr("Save CSV"), QString(),
                                                          tr("CSV Files (*.csv);;All Files (*)"));
        if (name.isEmpty())
            return;
        // A name without the suffix gets it: "table" is saved as "table.csv".
        if (!name.endsWith(QLatin1String(".csv")))
            name += QLatin1String(".csv");
        const std::vector<OneAxisCsvRow> rows = data_row_texts();
        const std::string error = OneAxisCorrectionCsv::write_file(name, rows);
        // An empty error means the file was written; the status note and the error box never both
        // appear.
        if (error.empty())
            showStatusNote(this, tr("Table saved to %1, points: %2")
                                     .arg(QFileInfo(name).fileName())
                                     .arg(rows.size()));
        if (!error.empty()) {
            vyrn::fprintln("export_csv_handler: {} '{}'", error, name.toStdString());
            QMessageBox::critical(this, QStringLiteral("Export failed"),
                                  QStringLiteral("The table was not written to '%1': %2.")
                                      .arg(quote_field(name, 200), QString::fromStdString(error)),
                                  QMessageBox::Ok);
        }
    } catch (const std::exception& e) {
        qDebug() << "export_csv_handler:" << e.what();
    }
}

void OneAxisCorrectionTable::import_csv_handler() {
    try {
        const QString name = FileDialogs::get().getOpenFileName(
            this, tr("Open CSV"), QString(), tr("CSV Files (*.csv);;All Files (*)"));
        if (name.isEmpty())
            return;
        // A file that cannot be read, or is refused, is not an empty table:
        // the rows stay.
        const OneAxisCsvRead read = OneAxisCorrectionCsv::read_file(name);
        if (!read.error.empty()) {
            show_import_error(read.error);
            return;
        }
        fill_from(read.rows);
        // The count is of rows read, not counting the trailing row.
        showStatusNote(this, tr("Table read from %1, points: %2")
                                 .arg(QFileInfo(name).fileName())
                                 .arg(read.rows.size()));
    } catch (const std::exception&) {
        // Only std::exception is caught here; anything else leaves the handler.
        qDebug() << "import_csv_handler canceled";
    }
}
