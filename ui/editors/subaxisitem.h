// One row of the sub-axes dialog's list: the sub-axis' symbol, its servo
// device's name and, while reversed, the word "инвертирована". The symbol and
// the servo name live only in the labels; the strings are UTF-8.
#pragma once

#include <QListWidgetItem>
#include <QWidget>

#include <string>

class SubAxis;

namespace Ui {
class SubAxisItem;
}

class SubAxisItem : public QWidget, public QListWidgetItem {
    Q_OBJECT
public:
    SubAxisItem(const SubAxis& subAxis, QWidget* parent);
    SubAxisItem(const std::string& symbol, const std::string& servo, bool reverse, QWidget* parent);
    ~SubAxisItem() override;

    SubAxisItem(const SubAxisItem&) = delete;
    SubAxisItem& operator=(const SubAxisItem&) = delete;

    void setWidgetsData(const SubAxis& subAxis);
    void setWidgetsData(const std::string& symbol, const std::string& servo, bool reverse);

    void set_symbol(const std::string& symbol);
    void set_servo(const std::string& servo);
    void set_reverse(bool reverse);

    std::string symbol() const;
    std::string servo() const;
    bool reverse() const { return _reverse; }

private:
    Ui::SubAxisItem* ui;
    bool _reverse = false;
};
