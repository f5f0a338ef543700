/*
 * Builds frameless line editors for the Value cells and writes their text back under EditRole. A
 * delegate given its own validator uses it for every cell. Otherwise validatorFor chooses one of
 * the three static validators from the row's format and range cells.
 */
#include "tablevaluedelegate.h"

#include <QLineEdit>
#include <QRegExp>
#include <QRegExpValidator>

QRegExpValidator* TableValueDelegate::hexValidator = nullptr;
QRegExpValidator* TableValueDelegate::intValidator = nullptr;
QRegExpValidator* TableValueDelegate::fpValidator = nullptr;

TableValueDelegate::TableValueDelegate(QRegExpValidator* validator, QObject* parent)
    : QStyledItemDelegate(parent), _validator(validator) {
    // GUI thread only, like every widget, so the first construction makes
    // them without a race.
    if (!validator && !hexValidator) {
        hexValidator = new QRegExpValidator(QRegExp(QStringLiteral("^-?[a-fA-F0-9]+")));
        intValidator = new QRegExpValidator(QRegExp(QStringLiteral("^-?\\d+")));
        fpValidator = new QRegExpValidator(QRegExp(QStringLiteral("^-?\\d+\\.?\\d*")));
    }
}

QRegExpValidator* TableValueDelegate::validatorFor(const QModelIndex& index) const {
    if (_validator)
        return _validator;
    // For a cell in column 0 or 1 the sibling index is invalid and its data is an empty string, so
    // such a cell gets intValidator.
    const QString format = index.sibling(index.row(), index.column() - 2).data().toString();
    const QString range = index.sibling(index.row(), index.column() - 1).data().toString();
    // Only the first letter is tested: any format text beginning with 'H' picks hexValidator.
    if (format.startsWith(QLatin1Char('H')))
        return hexValidator;
    if (range.contains(QLatin1Char('.')))
        return fpValidator;
    return intValidator;
}

QWidget* TableValueDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    // The minus sign counts toward the 8 characters, so "-1234567" is the longest negative entry.
    editor->setMaxLength(kMaxLength);
    editor->setValidator(validatorFor(index));
    return editor;
}

void TableValueDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // The editor is the QLineEdit that createEditor made.
    static_cast<QLineEdit*>(editor)->setText(index.data(Qt::EditRole).toString());
}

void TableValueDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                      const QModelIndex& index) const {
    model->setData(index, static_cast<QLineEdit*>(editor)->text(), Qt::EditRole);
}

void TableValueDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const {
    editor->setGeometry(option.rect);
}
