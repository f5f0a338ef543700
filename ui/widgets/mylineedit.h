// A line edit that selects its whole text whenever it gains focus, also when
// a mouse click placed the cursor.
#pragma once

#include <QLineEdit>

class MyLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit MyLineEdit(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
};
