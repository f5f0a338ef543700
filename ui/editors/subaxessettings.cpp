/*
 * Runs the sub-axes dialog: the list holds one SubAxisItem row per sub-axis, and the editors below
 * it show the selected row. Each editor change is written straight into that row's labels, and
 * get_subaxes reads the rows back in list order, so the rows are the only copy of the edited
 * values. Add and Delete change the rows, the selection enables the editors, OK checks the first
 * row, and Cancel marks the dialog so later device updates are refused.
 */
#include "subaxessettings.h"

#include "ui_subaxessettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include <map>

#include <vyrn/fprint/fprint.h>

#include "model/MoveApi.h"
#include "subaxisitem.h"

namespace {

// The row that the editors change: the selected one. With none selected
// (for instance while the servo choice is refilled) the change is dropped.
SubAxisItem* edited_row(SubAxesSettings& dialog) {
    SubAxisItem* row = dialog.get_selected_item();
    if (!row)
        vyrn::fprintln("SubAxisItem is null");
    return row;
}

} // namespace

SubAxesSettings::SubAxesSettings(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), ui(new Ui::SubAxesSettings) {
    ui->setupUi(this);
    // Nothing is selected yet, so the editors start disabled until a row is picked.
    enable_editor_fields(false);
    connect(ui->pb_delete, &QPushButton::clicked, this, &SubAxesSettings::on_pb_delete_clicked);
    connect(ui->pb_add, &QPushButton::clicked, this, &SubAxesSettings::on_pb_add_clicked);
    connect(ui->pb_ok, &QPushButton::clicked, this, &SubAxesSettings::on_pb_ok_clicked);
    connect(ui->pb_cancel, &QPushButton::clicked, this, &SubAxesSettings::on_pb_cancel_clicked);
    connect(ui->lw_subaxesList, &QListWidget::itemSelectionChanged, this,
            &SubAxesSettings::on_selectionChanged);
    connect(ui->le_symbol, &QLineEdit::textChanged, this,
            &SubAxesSettings::on_le_symbol_textChanged);
    connect(ui->cb_servo, &QComboBox::currentTextChanged, this,
            &SubAxesSettings::on_cb_device_currentTextChanged);
    connect(ui->cb_reverse, &QCheckBox::stateChanged, this,
            &SubAxesSettings::on_cb_reverse_stateChanged);
    // rejected is also emitted for Escape and for closing the window, so the edit area is disabled
    // on every rejection, while only Cancel sets _rejected.
    connect(this, &QDialog::rejected, this, &SubAxesSettings::on_closing);
    align_headings();
}

SubAxesSettings::~SubAxesSettings() {
    delete ui;
}

void SubAxesSettings::updateDevList(const QVector<QString>& devices) {
    if (_rejected) {
        vyrn::fprintln("SubAxesSettings::updateDevList: the dialog was cancelled");
        return;
    }
    // Clearing and refilling change the servo choice's current text; with a row selected,
    // on_cb_device_currentTextChanged writes that text into the row, first empty and then the
    // first name added.
    ui->cb_servo->clear();
    _devlist.clear();
    for (const QString& name : devices) {
        ui->cb_servo->addItem(name);
        // _devlist keeps the names so that Add can give a new row the first device.
        _devlist.push_back(name.toStdString());
    }
}

void SubAxesSettings::updateSubAxesList(const QVector<SubAxis>& subAxes) {
    ui->lw_subaxesList->clear();
    for (const SubAxis& s : subAxes)
        add_subaxis_row(s.symbol(), s.servoName(), s.reverse());
}

void SubAxesSettings::add_subaxis_row(const std::string& symbol, const std::string& servo,
                                      bool reverse) {
    auto* row = new SubAxisItem(symbol, servo, reverse, this);
    auto* item = new QListWidgetItem(nullptr, QListWidgetItem::Type);
    // Both bases declare sizeHint, so the call names QWidget's to size the list item by the row
    // widget.
    item->setSizeHint(row->QWidget::sizeHint());
    ui->lw_subaxesList->addItem(item);
    ui->lw_subaxesList->setItemWidget(item, row);
    // Realigned after each add so that the new row's symbol label gets the shared width.
    align_headings();
}

void SubAxesSettings::align_headings() {
    // The symbol column is as wide in the headings as in every row, and the
    // headings stand as far in as the rows' texts (the list's frame and a
    // row's margin): each heading then stands over its column.
    QListWidget* list = ui->lw_subaxesList;
    // The width is the heading's hint plus one average character, e.g. 40 + 7 = 47 pixels, fixed
    // on the heading and on every row's l_symbol label.
    const int symbol = ui->l_header_symbol->sizeHint().width() + fontMetrics().averageCharWidth();
    ui->l_header_symbol->setFixedWidth(symbol);
    int inset = list->frameWidth();
    for (int i = 0; i < list->count(); ++i) {
        QWidget* row = list->itemWidget(list->item(i));
        if (!row || !row->layout())
            continue;
        // The inset comes from the last row that has a layout, e.g. frame 1 + left margin 9 = 10;
        // with no such row only the frame width counts.
        inset = list->frameWidth() + row->layout()->contentsMargins().left();
        if (auto* label = row->findChild<QLabel*>(QStringLiteral("l_symbol")))
            label->setFixedWidth(symbol);
    }
    ui->layout_symbol->setContentsMargins(inset, 0, 0, 0);
}

std::vector<SubAxis> SubAxesSettings::get_subaxes() {
    std::vector<SubAxis> result;
    for (int i = 0; i < ui->lw_subaxesList->count(); ++i) {
        auto* row =
            qobject_cast<SubAxisItem*>(ui->lw_subaxesList->itemWidget(ui->lw_subaxesList->item(i)));
        // Rows whose widget is not a SubAxisItem are skipped, so the result can be shorter than
        // the list.
        if (row)
            result.emplace_back(row->servo(), row->symbol(), row->reverse());
    }
    return result;
}

bool SubAxesSettings::hasAnySelection() {
    return !ui->lw_subaxesList->selectedItems().isEmpty();
}

SubAxisItem* SubAxesSettings::get_selected_item() {
    const QList<QListWidgetItem*> selected = ui->lw_subaxesList->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    // Only the first selected item counts; the result is also null when that item's widget is not
    // a SubAxisItem.
    return qobject_cast<SubAxisItem*>(ui->lw_subaxesList->itemWidget(selected.first()));
}

std::string SubAxesSettings::count_to_symbol(int count) {
    // Built once, on the first call.
    static const std::map<int, std::string> symbols = {
        {0, "X"}, {1, "Y"}, {2, "Z"}, {3, "A"}, {4, "B"}, {5, "C"},
    };
    const auto it = symbols.find(count);
    return it == symbols.end() ? std::string("X") : it->second;
}

void SubAxesSettings::enable_editor_fields(bool enable) {
    ui->le_symbol->setEnabled(enable);
    ui->cb_servo->setEnabled(enable);
    ui->cb_reverse->setEnabled(enable);
    ui->pb_delete->setEnabled(enable);
    // The symbol follows the row's position; it is never typed.
    ui->le_symbol->setEnabled(false);
}

void SubAxesSettings::on_pb_add_clicked() {
    const int count = ui->lw_subaxesList->count();
    // A count above 5 means six rows are present; e.g. count 5 adds a "C" row and count 6 is
    // refused.
    if (count > 5) {
        QMessageBox::warning(this, "Warning", "Maximum number of subaxes is 6", QMessageBox::Ok);
        return;
    }
    // With no device offered the new row has no servo yet, as the empty
    // servo choice shows.
    const std::string servo = _devlist.empty() ? std::string() : _devlist.front();
    // The symbol follows the current row count; the new row is not reversed.
    add_subaxis_row(count_to_symbol(count), servo, false);
}

void SubAxesSettings::on_pb_delete_clicked() {
    // The list deletes an item's row widget together with the item.
    const QList<QListWidgetItem*> selected = ui->lw_subaxesList->selectedItems();
    for (QListWidgetItem* item : selected)
        delete item;
}

void SubAxesSettings::on_selectionChanged() {
    if (!hasAnySelection()) {
        ui->pb_delete->setEnabled(false);
        enable_editor_fields(false);
        return;
    }
    ui->pb_delete->setEnabled(true);
    enable_editor_fields(true);
    // The editors are filled from the current item rather than from get_selected_item().
    QListWidgetItem* current = ui->lw_subaxesList->currentItem();
    auto* row =
        current ? qobject_cast<SubAxisItem*>(ui->lw_subaxesList->itemWidget(current)) : nullptr;
    if (!row) {
        vyrn::fprintln("SubAxesSettings: the current item has no row");
        return;
    }
    // Setting the editors writes the same values back into the row.
    const std::string symbol = row->symbol();
    const std::string servo = row->servo();
    const bool reverse = row->reverse();
    ui->le_symbol->setText(QString::fromStdString(symbol));
    // A servo name that is not offered leaves the choice as it was, so nothing is written back for
    // it.
    const int index = ui->cb_servo->findText(QString::fromStdString(servo),
                                             Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        ui->cb_servo->setCurrentIndex(index);
    ui->cb_reverse->setChecked(reverse);
}

void SubAxesSettings::on_le_symbol_textChanged(const QString& text) {
    // The symbol field is disabled, so this runs only for the setText in on_selectionChanged.
    if (SubAxisItem* row = edited_row(*this))
        row->set_symbol(text.toStdString());
}

void SubAxesSettings::on_cb_device_currentTextChanged(const QString& text) {
    if (SubAxisItem* row = edited_row(*this))
        row->set_servo(text.toStdString());
}

void SubAxesSettings::on_cb_reverse_stateChanged(int state) {
    // Any state other than Qt::Checked, a partial check included, stores not reversed.
    if (SubAxisItem* row = edited_row(*this))
        row->set_reverse(state == Qt::Checked);
}

void SubAxesSettings::on_pb_ok_clicked() {
    const std::vector<SubAxis> subAxes = get_subaxes();
    // The first row is the main sub-axis; an empty list is accepted.
    if (!subAxes.empty() && subAxes.front().reverse()) {
        QMessageBox::warning(this, "Warning", "Основная подось не может быть инвертированной.",
                             QMessageBox::Ok);
        return;
    }
    accept();
}

void SubAxesSettings::on_pb_cancel_clicked() {
    // Set before reject() so that updateDevList refuses later calls; Escape and closing the window
    // do not set it.
    _rejected = true;
    reject();
}

void SubAxesSettings::on_closing() {
    // Nothing in the dialog enables widget_edit again.
    ui->widget_edit->setEnabled(false);
}

void SubAxesSettings::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // Translated headings change width, so the columns are aligned again.
        align_headings();
    }
}
