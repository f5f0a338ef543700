/*
 * All widgets share one vertical layout. Taking them out only hides them, and only delete_widget
 * schedules a deletion, of the first widget alone.
 */
#include "containerwidget.h"

#include <QLabel>
#include <QLayoutItem>
#include <QVBoxLayout>

#include <vyrn/print.h>

ContainerWidget::ContainerWidget(QWidget* parent) : QWidget(parent), layout(new QVBoxLayout(this)) {
    layout->addWidget(new QLabel(QStringLiteral("ContainerWidget"), this));
}

void ContainerWidget::set_widget(QWidget* w) {
    vyrn::println("set_widget");
    layout->addWidget(w);
    w->show();
}

void ContainerWidget::unset_widget() {
    vyrn::println("unset_widget");
    // Taking item 0 until none is left empties the layout; deleting an item removes only its
    // layout entry, never its widget.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->hide();
        delete item;
    }
}

void ContainerWidget::delete_widget() {
    if (QLayoutItem* first = layout->itemAt(0))
        if (QWidget* w = first->widget())
            w->deleteLater();
    unset_widget();
}
