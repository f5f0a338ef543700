// The editor of the servo-parameter table's Value cells: one line of at most
// 8 characters whose validator follows the row, hexadecimal digits for a HEX
// row, a number with an optional fraction when the row's range has a decimal
// point, a whole number otherwise. A leading minus is let through everywhere;
// the page's value check clamps and reformats what was typed once the editor
// closes.
//
// The row is read from the edited cell's neighbours: the format two columns
// to the left, the range one column to the left.
#pragma once

#include <QStyledItemDelegate>

class QRegExpValidator;

class TableValueDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // With a validator (not owned), every editor uses it. Without one, the
    // three shared validators are made on first use; they live as long as
    // the process.
    TableValueDelegate(QRegExpValidator* validator, QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // Longest text an editor takes.
    static constexpr int kMaxLength = 8;

private:
    // The validator for the cell at index, as described above.
    QRegExpValidator* validatorFor(const QModelIndex& index) const;

    QRegExpValidator* _validator;
    static QRegExpValidator* hexValidator;
    static QRegExpValidator* intValidator;
    static QRegExpValidator* fpValidator;
};
