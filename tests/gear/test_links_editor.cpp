/*
 * Exercises the link-chain editor on its own: adding links through the kind dialog, editing their
 * arguments, reordering and removing them, and the running product label. Editor shows the widget
 * and looks up its list, product label, four buttons and three argument edit and label pairs by
 * object name; add() presses "+" while a ModalAnswer callback works the kind dialog. Links come in
 * through set_links or the dialog and are read back with get_links, so each case compares the
 * widgets' text with the stored chain.
 */
#include <doctest/doctest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest/QTest>

#include <functional>
#include <string>
#include <vector>

#include "gear_widgets.h"
#include "ui/tools/linksmechanicalgear.h"
#include "support/modal_answer.h"

namespace {

// Dereferences the entry, so i must name an existing kind.
const LinkType& kind(size_t i) {
    return *link_types.at(i);
}

struct Editor {
    LinksMechanicalGear w{nullptr};
    // Members are initialised in declaration order, so w exists before these lookups run; field
    // fails the case if any name is missing.
    QListWidget* list = field<QListWidget>(&w, "lw_links");
    QLabel* product = field<QLabel>(&w, "lbl_fullgear");
    QPushButton* up = field<QPushButton>(&w, "pb_up");
    QPushButton* down = field<QPushButton>(&w, "pb_down");
    QPushButton* plus = field<QPushButton>(&w, "pb_plus");
    QPushButton* minus = field<QPushButton>(&w, "pb_minus");
    QLineEdit* args[3] = {field<QLineEdit>(&w, "le_arg0"), field<QLineEdit>(&w, "le_arg1"),
                          field<QLineEdit>(&w, "le_arg2")};
    QLabel* labels[3] = {field<QLabel>(&w, "l_arg0"), field<QLabel>(&w, "l_arg1"),
                         field<QLabel>(&w, "l_arg2")};

    // Shown so the list rows have geometry for clickRow, and so shown() reflects only the editor's
    // own choices.
    Editor() { w.show(); }

    // "label=text" of every shown argument row.
    std::string shownArgs() const {
        // Each argument edit must be shown exactly when its label is; a second-stage link gives
        // "Числитель=1 Знаменатель=1".
        std::string out;
        for (int i = 0; i < 3; ++i) {
            CHECK(shown(args[i]) == shown(labels[i]));
            if (shown(args[i]))
                out += (out.empty() ? "" : " ") + labels[i]->text().toStdString() + "=" +
                       args[i]->text().toStdString();
        }
        return out;
    }
    void type(int arg, const QString& text) {
        args[arg]->clear();
        QTest::keyClicks(args[arg], text);
    }
    // Runs "+" with an action on the kind dialog, which must end it.
    void add(const std::function<void(QWidget*)>& act) {
        // The kind dialog is picked out by this title.
        ModalAnswer dialog("Добавить связь", "", act);
        plus->click();
        CHECK_ANSWERED(dialog);
    }
};

QListWidget* kinds(QWidget* dialog) {
    // Takes the dialog's first list widget; REQUIRE stops the case if there is none.
    auto* list = dialog->findChild<QListWidget*>();
    REQUIRE(list);
    return list;
}

} // namespace

TEST_CASE("link-chain editor: icons only, no argument rows and the product 1 at first") {
    Editor e;
    for (QPushButton* b : {e.up, e.down, e.plus, e.minus}) {
        CHECK(b->text().isEmpty());
        CHECK_FALSE(b->icon().isNull());
    }
    // An empty chain multiplies to 1.
    CHECK(e.product->text() == "1");
    CHECK(e.shownArgs().empty());
    CHECK(e.w.get_links().empty());
}

TEST_CASE("link-chain editor: links added and typed into give the running product") {
    Editor e;
    e.add([](QWidget* d) {
        CHECK(rowTexts(*kinds(d)) ==
              "Первая ступень (редуктор) | Вторая ступень (числитель/знаменатель) | Зубчатая "
              "рейка (град->см) | Винтовая передача (град->см)");
        // A click selects the kind and Return accepts it, adding a first-stage link with
        // multiplier 1.
        clickRow(*kinds(d), 0);
        QTest::keyClick(kinds(d), Qt::Key_Return);
    });
    CHECK(e.list->currentRow() == 0);
    CHECK(e.shownArgs() == "Множитель=1");
    e.type(0, "3");
    CHECK(e.product->text() == "3");

    // A double click alone both picks and accepts the second kind.
    e.add([](QWidget* d) { doubleClickRow(*kinds(d), 1); });
    CHECK(e.list->currentRow() == 1);
    CHECK(e.shownArgs() == "Числитель=1 Знаменатель=1");
    e.type(0, "2");
    e.type(1, "5");
    // 3*2/5 = 1.2.
    CHECK(e.product->text() == "1.2");
    CHECK(rowTexts(*e.list) == "Первая ступень (редуктор) (Множитель = 3) | Вторая ступень "
                               "(числитель/знаменатель) (Числитель = 2, Знаменатель = 5)");
    REQUIRE(e.w.get_links().size() == 2);
    CHECK(e.w.get_links()[1].args() == std::vector<double>{2.0, 5.0});
}

TEST_CASE("link-chain editor: the kind dialog's keys and closing") {
    struct Row {
        const char* what;
        std::function<void(QWidget* dialog, QListWidget* list)> act;
        const char* added; // the kind's first word, "" for none
    };
    const auto closes = [](QWidget* d) {
        CHECK(d->isVisible()); // the key before did not end it
        d->close();
    };
    // Only Return accepts: Escape and keypad Enter leave the dialog open, and closing it
    // afterwards still adds the clicked kind, while a close or Return with no click adds nothing.
    const Row rows[] = {
        {"Return accepts the clicked kind",
         [](QWidget*, QListWidget* l) {
             clickRow(*l, 2);
             QTest::keyClick(l, Qt::Key_Return);
         },
         "Зубчатая"},
        {"Escape does nothing; closing after a click still adds",
         [&](QWidget* d, QListWidget* l) {
             clickRow(*l, 3);
             QTest::keyClick(l, Qt::Key_Escape);
             closes(d);
         },
         "Винтовая"},
        {"keypad Enter does not accept",
         [&](QWidget* d, QListWidget* l) {
             clickRow(*l, 1);
             QTest::keyClick(l, Qt::Key_Enter, Qt::KeypadModifier);
             closes(d);
         },
         "Вторая"},
        {"Return with nothing clicked adds nothing",
         [](QWidget*, QListWidget* l) { QTest::keyClick(l, Qt::Key_Return); }, ""},
        {"closing without a click adds nothing", [](QWidget* d, QListWidget*) { d->close(); }, ""},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.what));
        Editor e;
        e.add([&](QWidget* d) { r.act(d, kinds(d)); });
        const std::string listed = rowTexts(*e.list);
        // The added row's text must begin with the kind's first word; with "" the prefix check
        // always holds, so the count check below decides.
        CHECK(listed.substr(0, std::string(r.added).size()) == r.added);
        CHECK(e.w.get_links().size() == (*r.added ? 1u : 0u));
    }
}

TEST_CASE("link-chain editor: up, down and remove, and when they do nothing") {
    // Three links told apart by their first argument: 1, 2, 3.
    const std::vector<Link> chain = {Link(kind(0), {1}), Link(kind(0), {2}), Link(kind(0), {3})};
    struct Row {
        const char* what;
        int selected; // -1: none
        const char* button;
        const char* order;
        int current;
    };
    // Remove leaves no current row; up and down keep the moved link selected at its new row. On
    // the edges or with nothing selected, the order stays 1 2 3.
    const Row rows[] = {
        {"up", 1, "up", "2 1 3", 0},
        {"down", 1, "down", "1 3 2", 2},
        {"remove", 1, "minus", "1 3", -1},
        {"up on the first row", 0, "up", "1 2 3", 0},
        {"down on the last row", 2, "down", "1 2 3", 2},
        {"up with none selected", -1, "up", "1 2 3", -1},
        {"down with none selected", -1, "down", "1 2 3", -1},
        {"remove with none selected", -1, "minus", "1 2 3", -1},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.what));
        Editor e;
        e.w.set_links(chain);
        // set_links leaves no row selected, so the unselected rows start from a clean state.
        CHECK(e.list->currentRow() == -1);
        if (r.selected >= 0)
            clickRow(*e.list, r.selected);
        // The row's button name picks pb_up, pb_down or pb_minus.
        field<QPushButton>(&e.w, (std::string("pb_") + r.button).c_str())->click();
        std::string order;
        for (const Link& l : e.w.get_links())
            order += (order.empty() ? "" : " ") + QString::number(l.args()[0]).toStdString();
        CHECK(order == r.order);
        CHECK(e.list->currentRow() == r.current);
        CHECK(e.list->count() == static_cast<int>(e.w.get_links().size()));
        // With no current row no argument rows are shown; otherwise the current row's text matches
        // the link's usertext.
        if (r.current < 0)
            CHECK(e.shownArgs().empty());
        else
            CHECK(e.list->item(r.current)->text() ==
                  QString::fromStdString(e.w.get_links()[r.current].usertext()));
    }
}

TEST_CASE("link-chain editor: a selection stores what it shows, typing stores what is typed") {
    Editor e;
    e.w.set_links({Link(kind(0), {1.23456789}), Link(kind(1), {2, 4})});
    // 1.23456789*2/4 displays as 0.617284.
    CHECK(e.product->text() == "0.617284");
    CHECK(e.w.get_links()[0].args()[0] == 1.23456789); // loading rewrites nothing
    // Selecting the row shows the argument rounded to 1.23457 and stores that rounded value, so
    // the product becomes 0.617285.
    clickRow(*e.list, 0);
    CHECK(e.shownArgs() == "Множитель=1.23457");
    CHECK(e.w.get_links()[0].args()[0] == 1.23457);
    CHECK(e.product->text() == "0.617285");

    struct Row {
        int arg;
        const char* typed;
        const char* product;
        const char* rowText;
    };
    // Unparsable text is taken as 0, giving product 0; a zero denominator gives inf; 1e3 is read
    // as 1000, giving 1.23457*2/1000 = 0.00246914.
    const Row rows[] = {
        {0, "abc", "0", "Вторая ступень (числитель/знаменатель) (Числитель = 0, Знаменатель = 4)"},
        {1, "0", "inf", "Вторая ступень (числитель/знаменатель) (Числитель = 2, Знаменатель = 0)"},
        {1, "1e3", "0.00246914",
         "Вторая ступень (числитель/знаменатель) (Числитель = 2, Знаменатель = 1000)"},
    };
    for (const Row& r : rows) {
        CAPTURE(r.typed);
        // Reset on each row, because the previous row's typing changed the chain.
        e.w.set_links({Link(kind(0), {1.23457}), Link(kind(1), {2, 4})});
        clickRow(*e.list, 1);
        e.type(r.arg, r.typed);
        CHECK(e.product->text() == r.product);
        CHECK(e.list->item(1)->text().toStdString() == r.rowText);
    }
}
