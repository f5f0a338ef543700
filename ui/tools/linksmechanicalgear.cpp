/*
 * Edits a gear as an ordered chain of links, each a kind with numeric arguments, and shows the
 * product of the whole chain. The list widget mirrors `links` row for row. Reordering, adding and
 * removing go through redraw_links, which rebuilds the rows, clears the selection, widens the list
 * and recomputes the product. Selecting a row loads its arguments into the three editors; editing
 * them writes the arguments back into that link, relabels its row and recomputes. New links come
 * from AddLinkDialog, whose rows follow link_types.
 */
#include "linksmechanicalgear.h"

#include "ui_linksmechanicalgear.h"

#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include <vyrn/fprint/fprint.h>

#include "ui/widgets/kept_texts.h"

LinksMechanicalGear::LinksMechanicalGear(QWidget* parent)
    : QWidget(parent), ui(new Ui::LinksMechanicalGear) {
    ui->setupUi(this);
    // Clearing the text leaves each button with its icon only.
    const std::pair<QPushButton*, const char*> icons[] = {
        {ui->pb_up, ":/img/up-arrow.png"},
        {ui->pb_down, ":/img/down-arrow.png"},
        {ui->pb_plus, ":/img/plus.png"},
        {ui->pb_minus, ":/img/minus.png"},
    };
    for (const auto& [button, icon] : icons) {
        button->setText(QString());
        button->setIcon(QIcon(icon));
    }
    args_listedit_widgets = {ui->le_arg0, ui->le_arg1, ui->le_arg2};
    args_label_widgets = {ui->l_arg0, ui->l_arg1, ui->l_arg2};

    connect(ui->pb_plus, &QPushButton::clicked, this, [this] { add_button_clicked(); });
    connect(ui->pb_up, &QPushButton::clicked, this, [this] { up_button_clicked(); });
    connect(ui->pb_down, &QPushButton::clicked, this, [this] { down_button_clicked(); });
    connect(ui->pb_minus, &QPushButton::clicked, this, [this] { minus_button_clicked(); });
    connect(ui->lw_links, &QListWidget::currentRowChanged, this, [this] { on_select_link(); });
    for (QLineEdit* editor : args_listedit_widgets)
        connect(editor, &QLineEdit::textChanged, this,
                [this] { on_argument_lineedit_text_changed(); });

    // Draws the product for the chain as it stands and hides every argument editor until a row is
    // selected.
    update_fullgear_calculation();
    update_args_widgets_visibility(0);
}

LinksMechanicalGear::~LinksMechanicalGear() {
    delete ui;
}

void LinksMechanicalGear::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    // Lives until return, so it spans retranslateUi for the three argument editors.
    const KeptTexts arguments({}, {ui->le_arg0, ui->le_arg1, ui->le_arg2});
    // The argument labels carry the selected link's names, so they are saved before retranslateUi
    // and put back after it.
    QStringList names;
    for (const QLabel* l : args_label_widgets)
        names << l->text();
    ui->retranslateUi(this);
    // What the form holds in their place: the buttons show icons only, the
    // product and the argument names are the chain's.
    for (QPushButton* b : {ui->pb_up, ui->pb_down, ui->pb_plus, ui->pb_minus})
        b->setText(QString());
    for (size_t i = 0; i < args_label_widgets.size() && int(i) < names.size(); ++i)
        args_label_widgets[i]->setText(names[int(i)]);
    update_fullgear_calculation();
}

void LinksMechanicalGear::set_links(const std::vector<Link>& chain) {
    links = chain;
    redraw_links();
}

void LinksMechanicalGear::on_select_link() {
    const int row = ui->lw_links->currentRow();
    vyrn::fprintln("on_select_link {}", row);
    // No selection (-1, which every redraw sets) leaves the editors as they are.
    if (row < 0 || static_cast<size_t>(row) >= links.size())
        return;
    const Link& link = links[static_cast<size_t>(row)];
    const std::vector<double> args = link.args();
    const std::vector<std::string> names = link.type().arg_names();
    // At most three arguments are shown; a link with fewer leaves the remaining editors hidden by
    // update_args_widgets_visibility, with their old text.
    const size_t shown = std::min(args.size(), args_listedit_widgets.size());
    for (size_t i = 0; i < shown; ++i) {
        // Each change goes through on_argument_lineedit_text_changed, which
        // may touch `links`: nothing above refers into it any more.
        args_listedit_widgets[i]->setText(QString::number(args[i], 'g', 6));
        args_label_widgets[i]->setText(i < names.size() ? QString::fromStdString(names[i])
                                                        : QString());
    }
    update_args_widgets_visibility(args.size());
}

void LinksMechanicalGear::on_argument_lineedit_text_changed() {
    const int row = ui->lw_links->currentRow();
    if (row < 0 || static_cast<size_t>(row) >= links.size())
        return;
    Link& link = links[static_cast<size_t>(row)];
    // The count written back is the kind's number of argument names capped at three; e.g. a kind
    // with two names takes the first two editors.
    const size_t n = std::min(link.type().arg_names().size(), args_listedit_widgets.size());
    std::vector<double> args;
    for (size_t i = 0; i < n; ++i)
        args.push_back(args_listedit_widgets[i]->text().toDouble()); // not a number: 0.0
    link.set_args(args);
    update_fullgear_calculation();
    update_text(row);
}

void LinksMechanicalGear::update_text(int current_row) {
    // item() gives null for a row outside the list, so then only the width is refitted.
    if (QListWidgetItem* item = ui->lw_links->item(current_row))
        item->setText(QString::fromStdString(links[static_cast<size_t>(current_row)].usertext()));
    fit_list();
}

void LinksMechanicalGear::fit_list() {
    // Every link's text read whole: the dialog grows with its widest row.
    QListWidget* list = ui->lw_links;
    // The widest row's hint plus both frame edges, the scroll bar and 8 pixels; e.g. a 200-pixel
    // row, a 1-pixel frame and a 16-pixel bar give 226.
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                          list->verticalScrollBar()->sizeHint().width() + 8);
}

// Shows the first `count` editors with their labels and hides the rest; a count above three shows
// all three.
void LinksMechanicalGear::update_args_widgets_visibility(size_t count) {
    vyrn::fprintln("update_args_widgets_visibility {}", count);
    for (size_t i = 0; i < args_listedit_widgets.size(); ++i) {
        const bool shown = i < count;
        vyrn::fprintln("i {} {}", i, shown);
        args_listedit_widgets[i]->setVisible(shown);
        args_label_widgets[i]->setVisible(shown);
    }
}

void LinksMechanicalGear::add_new_link(const LinkType& link_type) {
    // Builds the link from its kind in place; selecting the new last row then loads its arguments.
    links.emplace_back(link_type);
    redraw_links();
    ui->lw_links->setCurrentRow(static_cast<int>(links.size()) - 1);
    on_select_link();
}

void LinksMechanicalGear::add_button_clicked() {
    AddLinkDialog dialog(this);
    (void)dialog.exec(); // a kind clicked and the window closed still counts
    const int index = dialog.choosen_link_type_index();
    // An index outside link_types adds nothing.
    if (index < 0 || static_cast<size_t>(index) >= link_types.size())
        return;
    add_new_link(*link_types[static_cast<size_t>(index)]);
}

void LinksMechanicalGear::up_button_clicked() {
    const int row = ui->lw_links->currentRow();
    // Row 0 cannot move up. Because redraw_links clears the selection, the moved link is selected
    // again at its new row.
    if (row <= 0 || static_cast<size_t>(row) >= links.size())
        return;
    std::swap(links[static_cast<size_t>(row)], links[static_cast<size_t>(row) - 1]);
    redraw_links();
    ui->lw_links->setCurrentRow(row - 1);
}

void LinksMechanicalGear::down_button_clicked() {
    const int row = ui->lw_links->currentRow();
    // row + 1 must be a valid index, so the last row cannot move down.
    if (row < 0 || static_cast<size_t>(row) + 1 >= links.size())
        return;
    std::swap(links[static_cast<size_t>(row)], links[static_cast<size_t>(row) + 1]);
    redraw_links();
    ui->lw_links->setCurrentRow(row + 1);
}

void LinksMechanicalGear::minus_button_clicked() {
    const int row = ui->lw_links->currentRow();
    if (row < 0 || static_cast<size_t>(row) >= links.size())
        return;
    // Afterwards nothing is selected and every argument editor is hidden.
    links.erase(links.begin() + row);
    redraw_links();
    ui->lw_links->setCurrentRow(-1);
    update_args_widgets_visibility(0);
}

void LinksMechanicalGear::redraw_links() {
    ui->lw_links->clear();
    for (const Link& link : links)
        ui->lw_links->addItem(QString::fromStdString(link.usertext()));
    ui->lw_links->setCurrentRow(-1);
    fit_list();
    update_fullgear_calculation();
}

void LinksMechanicalGear::update_fullgear_calculation() {
    // Each link maps the running value to the next, starting from 1, so an empty chain shows 1.
    double x = 1.0;
    for (const Link& link : links)
        x = link.evaluate(x);
    ui->lbl_fullgear->setText(QString::number(x, 'g', 6));
}

// --- AddLinkDialog

AddLinkDialog::AddLinkDialog(QWidget* parent)
    : QDialog(parent), layout(new QVBoxLayout(this)), list(new QListWidget(this)) {
    setWindowTitle(QString::fromUtf8("Добавить связь"));
    layout->addWidget(list);
    // Rows follow link_types one for one, so a row's index is the kind's index there.
    for (const auto& kind : link_types)
        list->addItem(QString::fromStdString(kind->name()));
    // Every kind's name is read whole.
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                          list->verticalScrollBar()->sizeHint().width() + 8);
    // A single click only records the row; the dialog stays open until a double click or Return.
    connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        vyrn::fprintln("item clicked: {}", item->text().toStdString());
        _choosen_link_type_index = list->row(item);
    });
    connect(list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        vyrn::fprintln("item double clicked: {}", item->text().toStdString());
        _choosen_link_type_index = list->row(item);
        accept();
    });
}

void AddLinkDialog::accept() {
    QDialog::accept();
}

void AddLinkDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return)
        accept();
    // Any other key stays here: neither Escape nor keypad Enter ends the choice.
}
