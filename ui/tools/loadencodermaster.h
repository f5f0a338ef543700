// The load-encoder set-up: fills the servo-parameter page's Value cells of
// the selected drive with the seven parameters (PA01, PC19, PA06, PE04, PE05,
// PE34, PE35) for running it on its motor encoder alone or with an external
// load-side encoder (fully closed loop). Nothing is sent to the drive: the
// engineer reviews the table and writes it from the page.
//
// A top-level dialog, filled once when built; the views change only when
// one of the two "Установить" buttons is pressed. It deletes itself when
// closed; when the page is also a QObject, the dialog goes when the page
// does. Every read and write goes through the page.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <map>

class LoadEncoderTab;
class QTextEdit;
class RemoteStand;

namespace Ui {
class LoadEncoderMaster;
}

class LoadEncoderMaster : public QDialog {
public:
    explicit LoadEncoderMaster(LoadEncoderTab* tab);
    ~LoadEncoderMaster() override;

    LoadEncoderMaster(const LoadEncoderMaster&) = delete;
    LoadEncoderMaster& operator=(const LoadEncoderMaster&) = delete;

    // Parameter name to value text, walked in name order.
    using ParameterSet = std::map<QString, QString>;

    // The drive on its motor encoder alone.
    static ParameterSet encoder_side_params_list();
    // With the external encoder; PE05 and PE35 come from the gear of the
    // axis driving the drive. Throws std::runtime_error: "axis not found",
    // "undefined fully_closed_sensor", or a gain that gives no gear.
    ParameterSet load_side_params_list() const;

    // Write one set into the page, in name order, then refresh the
    // information view. A failure is printed; for the external-encoder set
    // it comes before any cell changes.
    void setup_internal();
    void setup_load();

    // The three views. Each throws on the failures above; lines appended
    // before a failure stay.
    void update_info_widget();
    void update_with_widget();
    void update_without_widget();
    // All three, each on its own: a failing view is reported on the console
    // and the next still runs.
    void update_current_state();

    QString get_paired_axis_name() const;

    // The parameters in the order of the information view.
    static const QStringList parameters_names_list;

private:
    LoadEncoderTab* devctrltab;
    Ui::LoadEncoderMaster* ui;
    QTextEdit* info;
    QTextEdit* without_zone;
    QTextEdit* with_zone;
    RemoteStand* stand = nullptr;
};
