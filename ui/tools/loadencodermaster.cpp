/*
 * Fills the load-encoder set-up dialog from the page it is given and writes one of two parameter
 * sets back into that page. At construction, update_current_state fills three text views: the
 * current cells with the axis' gear figures, the load-side set and the motor-encoder set. The two
 * buttons call setup_internal or setup_load; each writes its set cell by cell, then refreshes only
 * the information view, so the two set views keep what they showed when the dialog was built. The
 * load-side set is derived from the gear's load-to-servo gain, and the derivation is printed to
 * the console as it goes.
 */
#include "loadencodermaster.h"

#include "ui_loadencodermaster.h"

#include <QPushButton>
#include <QTextEdit>

#include <exception>
#include <string>

#include <vyrn/fprint/fprint.h>
#include <vyrn/print.h>

#include "model/PulseCalcSettings.h"
#include "model/configmanager.h"
#include "model/load_side_gear.h"
#include "loadencodertab.h"

namespace {

// Six significant digits in the shortest form: 0.1234567 gives "0.123457", and 1e7 gives "1e+07".
QString number(double x) {
    return QString::number(x, 'g', 6);
}

// The step of update_current_state: a failing view is reported and the
// next one still runs.
template <typename Step> void run_step(const char* fault, Step step) {
    // Only std::exception and its subclasses are caught here; anything else thrown by a view
    // leaves the constructor.
    try {
        step();
    } catch (const std::exception& e) {
        vyrn::println(fault);
        vyrn::println(e.what());
    }
}

// Prints every stored gear field and five derived figures, one name and value per line, before the
// load-side set is worked out.
void print_gear(const PulseCalcSettings& gear) {
    vyrn::println("mul", gear.mul);
    vyrn::println("gear1inputRatio", gear.gear1inputRatio);
    vyrn::println("gear2num", gear.gear2num);
    vyrn::println("gear2den", gear.gear2den);
    vyrn::println("outputDiam", gear.outputDiam);
    vyrn::println("outputMul", gear.outputMul);
    vyrn::println("beta", gear.beta);
    vyrn::println("twoLink", gear.twoLink);
    vyrn::println("fully_closed_sensor", gear.fully_closed_sensor);
    vyrn::println("value", gear.value);
    vyrn::println("isLinear", gear.isLinear);
    vyrn::println("rounds_per_unit", gear.rounds_per_unit());
    vyrn::println("drive_pulses_per_unit", gear.drive_pulses_per_unit());
    vyrn::println("load_pulses_per_unit", gear.load_pulses_per_unit());
    vyrn::println("load_div_servo_gain", gear.load_div_servo_gain());
    vyrn::println("drive_pulses_per_round", gear.drive_pulses_per_round());
}

} // namespace

// This is not the order in which a ParameterSet is walked: that walk is alphabetical (PA01, PA06,
// PC19, …). The information view therefore lists PC19 before PA06, while the two set views list
// PA06 first.
const QStringList LoadEncoderMaster::parameters_names_list = {"PA01", "PC19", "PA06", "PE04",
                                                              "PE05", "PE34", "PE35"};

LoadEncoderMaster::LoadEncoderMaster(LoadEncoderTab* tab)
    : QDialog(nullptr), devctrltab(tab), ui(new Ui::LoadEncoderMaster) {
    ui->setupUi(this);
    info = ui->info;
    without_zone = ui->without_zone;
    with_zone = ui->with_zone;
    // Runs before the buttons are connected and before stand is read; a view that throws is
    // reported, and construction goes on.
    update_current_state();
    connect(ui->internal_setup, &QPushButton::clicked, this, [this] { setup_internal(); });
    connect(ui->load_setup, &QPushButton::clicked, this, [this] { setup_load(); });
    stand = devctrltab->stand();

    // Closing deletes the dialog, so it has to be created with new, and the pointer must not be
    // used once it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    // Nothing else holds the dialog: it must not outlive the page it writes to.
    if (auto* page = dynamic_cast<QObject*>(tab))
        connect(page, &QObject::destroyed, this, [this] { delete this; });
}

// The form's widgets, info and the two zones among them, are children of the dialog and are
// deleted with it. Only the generated form object is deleted here.
LoadEncoderMaster::~LoadEncoderMaster() {
    delete ui;
}

// Fixed texts that depend on nothing. The map sorts them by name, so they are walked as PA01,
// PA06, PC19, PE04, PE05, PE34, PE35, whatever the order of this list.
LoadEncoderMaster::ParameterSet LoadEncoderMaster::encoder_side_params_list() {
    return {
        {"PA01", "1000"}, {"PA06", "1000"}, {"PC19", "0010"}, {"PE04", "0001"},
        {"PE05", "0001"}, {"PE34", "0001"}, {"PE35", "0001"},
    };
}

// The gear is read from the page once. Its load-to-servo gain is the only input to load_side_gear,
// whose pe05 and pe35 texts become PE05 and PE35; PE04 and PE34 are fixed. A throw from the page
// or from load_side_gear leaves before any set is returned.
LoadEncoderMaster::ParameterSet LoadEncoderMaster::load_side_params_list() const {
    ParameterSet set = {{"PA01", "1010"}, {"PC19", "0110"}, {"PA06", "0001"}};
    const PulseCalcSettings gear = devctrltab->get_gear_settings();
    const double gain = gear.load_div_servo_gain();
    print_gear(gear);
    const LoadSideGear g = load_side_gear(gain);
    vyrn::println("denum:", g.first_denominator);
    vyrn::println("LoadDivServoGain:", gain);
    vyrn::println("resulted_denum:", g.denominator);
    vyrn::println("resulted_additional_denum:", g.multiplier);
    // None of these four names is among the three initial entries, so each operator[] inserts a
    // new entry.
    set["PE04"] = "200";
    set["PE05"] = g.pe05;
    set["PE34"] = "0001";
    set["PE35"] = g.pe35;
    return set;
}

// The cells are written in name order. If the page throws part-way, the cells written so far stay
// changed and the information view is not refreshed.
void LoadEncoderMaster::setup_internal() {
    try {
        for (const auto& [name, value] : encoder_side_params_list())
            devctrltab->update_parameter(name, value);
        update_info_widget();
    } catch (const std::exception& e) {
        vyrn::println(e.what());
    }
}

void LoadEncoderMaster::setup_load() {
    try {
        // Built whole first: a gear that fails changes no cell.
        const ParameterSet set = load_side_params_list();
        // Only the gear step comes before any write: if the page itself throws here, the earlier
        // cells stay written and the information view is not refreshed.
        for (const auto& [name, value] : set)
            devctrltab->update_parameter(name, value);
        update_info_widget();
    } catch (const std::exception& e) {
        vyrn::println(e.what());
    }
}

void LoadEncoderMaster::update_info_widget() {
    vyrn::println("update_info_widget");
    info->clear();
    for (const QString& name : parameters_names_list) {
        vyrn::fprintln("get parameter name: {}", name.toStdString());
        QString value;
        try {
            // An empty cell is shown as not initialized, and a name with no row (the page throws)
            // as unresolved. The exception is caught for each row, so the remaining names are
            // still listed.
            value = devctrltab->get_parameter_value(name);
            if (value.isEmpty())
                value = QStringLiteral("0 (parameter not initialized)");
        } catch (const std::exception&) {
            value = QStringLiteral("0 (unresolved)"); // the drive's catalogue has no such row
        }
        info->append(name + " : " + value);
    }
    // From here on nothing is caught. The gear is read before the blank separator, so a missing
    // axis leaves only the seven parameter lines in the view.
    const PulseCalcSettings gear = devctrltab->get_gear_settings();
    info->append(QString());
    info->append(QStringLiteral("Имя сопутствующей оси: ") + get_paired_axis_name());
    info->append(QStringLiteral("Индекс устройства: ") +
                 QString::number(devctrltab->current_device_no()));
    info->append(QStringLiteral("Имя внешнего датчика: ") +
                 QString::fromStdString(gear.fully_closed_sensor));
    info->append(QStringLiteral("Передаточное1: ") +
                 number(ConfigManager::calcUnitRatio(gear, !gear.is_linear())));
    info->append(QStringLiteral("Передаточное2: ") + number(gear.rounds_per_unit()));
    info->append(QStringLiteral("Отношение выходного датчика ко входному: ") +
                 number(gear.load_div_servo_gain()));
    info->append(QStringLiteral("Отсчётов входного датчика в юните: ") +
                 number(gear.drive_pulses_per_unit()));
    info->append(QStringLiteral("Отсчётов выходного датчика в юните: ") +
                 number(gear.load_pulses_per_unit()));
}

// Cleared before the set is built, so a gear that fails leaves this view empty.
void LoadEncoderMaster::update_with_widget() {
    vyrn::println("update_with_widget");
    with_zone->clear();
    for (const auto& [name, value] : load_side_params_list())
        with_zone->append(name + " : " + value);
}

void LoadEncoderMaster::update_without_widget() {
    vyrn::println("update_without_widget");
    // The fixed set cannot fail, so this view is always filled.
    without_zone->clear();
    for (const auto& [name, value] : encoder_side_params_list())
        without_zone->append(name + " : " + value);
}

// The information view comes first; each view is independent, and a failure in one does not stop
// the others.
void LoadEncoderMaster::update_current_state() {
    run_step("update_info_widget fault", [this] { update_info_widget(); });
    run_step("update_with_widget fault", [this] { update_with_widget(); });
    run_step("update_without_widget fault", [this] { update_without_widget(); });
}

QString LoadEncoderMaster::get_paired_axis_name() const {
    return devctrltab->get_paired_axis_name();
}
