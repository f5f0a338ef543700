// The editor area of a settings page: shows one exchangeable widget at a
// time. A widget handed to set_widget becomes a child of the area; taking it
// out again (unset_widget) only hides it, its owner keeps and deletes it.
#pragma once

#include <QWidget>

class QVBoxLayout;

class ContainerWidget : public QWidget {
public:
    // Starts with the label "ContainerWidget" as its content.
    explicit ContainerWidget(QWidget* parent = nullptr);

    // Adds w below whatever the area holds and shows it.
    void set_widget(QWidget* w);
    // Takes every widget out of the area and hides it; deletes none.
    void unset_widget();
    // Schedules the first widget of the area for deletion, then
    // unset_widget().
    void delete_widget();

private:
    QVBoxLayout* layout;
};
