// What the code wrote into a form, kept over the form's retranslation.
//
// A language switch reaches every widget as a QEvent::LanguageChange, and a
// page or dialog answers it by retranslating its form. The generated
// retranslation also rewrites the texts the form itself holds for widgets the
// code fills: the entries of a combo box by position (a device list would get
// "None" as its first device's name) and the text of a line edit (a value the
// engineer typed would go back to the form's "0"). Kept for one scope, such
// texts are put back at its end; the widgets' signals stay blocked meanwhile,
// so nothing takes the form's texts for the engineer's.
//
//     KeptTexts kept({ui->cb_driver}, {ui->le_ratio});
//     ui->retranslateUi(this);
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStringList>

#include <initializer_list>
#include <utility>
#include <vector>

class KeptTexts {
public:
    KeptTexts(std::initializer_list<QComboBox*> boxes,
              std::initializer_list<QLineEdit*> fields = {}) {
        for (QComboBox* box : boxes) {
            QStringList items;
            for (int i = 0; i < box->count(); ++i)
                items << box->itemText(i);
            _boxes.emplace_back(box, items);
            _blockers.emplace_back(box);
        }
        for (QLineEdit* field : fields) {
            _fields.emplace_back(field, field->text());
            _blockers.emplace_back(field);
        }
    }

    ~KeptTexts() {
        for (const auto& [box, items] : _boxes)
            for (int i = 0; i < box->count() && i < items.size(); ++i)
                box->setItemText(i, items[i]);
        for (const auto& [field, text] : _fields)
            if (field->text() != text)
                field->setText(text);
    }

    KeptTexts(const KeptTexts&) = delete;
    KeptTexts& operator=(const KeptTexts&) = delete;

private:
    std::vector<std::pair<QComboBox*, QStringList>> _boxes;
    std::vector<std::pair<QLineEdit*, QString>> _fields;
    // Released only after the destructor's body has put the texts back, so
    // that putting them back emits nothing either.
    std::vector<QSignalBlocker> _blockers;
};
