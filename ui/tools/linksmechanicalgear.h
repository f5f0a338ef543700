// Editor of an axis's mechanics as a chain of gear links: the list of links
// in evaluation order, buttons to add a link of a chosen kind, remove the
// selected one and move it up or down, up to three argument editors for the
// selected link, and the chain's running product.
//
// The gear calculator embeds it: set_links() loads a chain (no link selected
// afterwards), get_links() reads the edited one. Argument texts that are not
// numbers are stored as 0.0.
#pragma once

#include <QDialog>
#include <QWidget>

#include <cstddef>
#include <vector>

#include "model/PulseCalcSettings.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QVBoxLayout;

namespace Ui {
class LinksMechanicalGear;
}

class LinksMechanicalGear : public QWidget {
public:
    explicit LinksMechanicalGear(QWidget* parent);
    ~LinksMechanicalGear() override;

    LinksMechanicalGear(const LinksMechanicalGear&) = delete;
    LinksMechanicalGear& operator=(const LinksMechanicalGear&) = delete;

    void set_links(const std::vector<Link>& chain);
    const std::vector<Link>& get_links() const { return links; }

    // Shows the selected link's arguments (six significant digits) with
    // their labels. Setting an editor's text stores it back like typing
    // does, so the link then holds the values as shown.
    void on_select_link();
    // Stores the argument editors into the selected link, then refreshes
    // its row and the product; nothing without a selected link.
    void on_argument_lineedit_text_changed();
    void update_text(int current_row);
    // The first `count` argument rows shown, the others hidden.
    void update_args_widgets_visibility(size_t count);
    // Appends a link of that kind with its default arguments and selects it.
    void add_new_link(const LinkType& link_type);
    // Move or remove the selected link; nothing without one, or at the end
    // the move points to.
    void up_button_clicked();
    void down_button_clicked();
    void minus_button_clicked();
    // One row per link; afterwards no row is current.
    void redraw_links();
    void update_fullgear_calculation();

protected:
    // A language switch: the form follows it at once, the chain and the
    // chosen link's arguments stay.
    void changeEvent(QEvent* event) override;

private:
    void add_button_clicked();
    // The list at least as wide as its widest row.
    void fit_list();

    std::vector<Link> links;
    std::vector<QLineEdit*> args_listedit_widgets;
    std::vector<QLabel*> args_label_widgets;
    Ui::LinksMechanicalGear* ui;
};

// The choice of a link kind, one row per kind of link_types. A click chooses
// a row; a double click chooses it and accepts. Return accepts; every other
// key does nothing (Escape does not close, keypad Enter does not accept).
// Closing the window keeps a choice already made.
class AddLinkDialog : public QDialog {
public:
    explicit AddLinkDialog(QWidget* parent);

    // The chosen row of link_types, -1 when nothing was chosen.
    int choosen_link_type_index() const { return _choosen_link_type_index; }

    void accept() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QVBoxLayout* layout;
    QListWidget* list;
    int _choosen_link_type_index = -1;
};
