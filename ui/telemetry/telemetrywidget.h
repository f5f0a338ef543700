// Tiles: small coloured panels that follow the live state of one axis, device
// or interpolation group of the motion server.
//
// A tile holds plain pointers into the server client's live tables, which
// stay valid only until the client empties or replaces those tables. The
// client announces that afterwards, queued, with scpi_client_disconnected_signal
// or tables_inited; a bound tile listens to both and, when the tables it was
// bound to are gone, drops its pointer and its subscriptions. Anything that
// acts on the bound object first asks whether it is still live
// (live_device()), because the announcement may still be on its way.
//
// When its tables go (a disconnect, a dropped server link, new tables), a
// tile shows that it no longer follows a live item: a grey background, its
// texts kept but dimmed, its status "Not connected", until its owner binds it
// again. Its buttons stay as they are: they check the item themselves.
//
// Tiles live on the GUI thread; so do the values published to them. Their
// texts are TileLabels (tilelabel.h): a value of a flood costs a stored text,
// and the screen follows at most about 30 times a second.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QColor>
#include <QMetaObject>
#include <QWidget>

#include "link/behavior_subject.h"
#include "model/status.h"

class Axis;
class Device;
class Group;
class QGridLayout;
class QLabel;
class QPushButton;
class ScpiClient;
class TileLabel;

// True when dev is still one of the client's live devices, compared by
// address, and the tables are still of the generation the caller bound to:
// a rebuilt table may place a new device at the address of an old one.
// Never dereferences dev.
bool is_live_device(ScpiClient* client, const Device* dev, uint64_t generation);

class TelemetryWidget : public QWidget {
    Q_OBJECT
public:
    explicit TelemetryWidget(QWidget* parent);
    ~TelemetryWidget() override;

    void set_background_color(QColor color);
    void set_good_color();
    void set_worse_color();
    void set_unknown_color();
    void set_notconnected_color();
    QColor background_color() const { return _background; }

    // False from the moment the tile's tables go until it is bound again.
    bool is_live() const { return _live; }

    // Places the label (which draws its own faint drop shadow).
    static void add_label(QGridLayout* layout, TileLabel* label, int row, int column);

protected:
    // Calls drop_live_objects() whenever the client announces emptied or
    // rebuilt tables and the tables are no longer of the generation current
    // now. Replaces an earlier watch.
    void watch_tables(ScpiClient* client);
    void unwatch_tables();
    // Forget the bound object and unsubscribe; the labels keep their values.
    virtual void drop_live_objects() = 0;
    // Installs the tile's grid with the tiles' margins and spacing.
    void install_grid(QGridLayout* grid);
    // Grey, dimmed texts; a tile with a status shows "Not connected" there.
    virtual void show_not_live();

    void paintEvent(QPaintEvent* event) override;

    ScpiClient* _client = nullptr;
    uint64_t _generation = 0;

private:
    void tables_changed();
    void set_texts_dimmed(bool dimmed);
    std::vector<QMetaObject::Connection> _watch;
    QColor _background;
    bool _live = true;
};

class TelemetryAxisWidget : public TelemetryWidget {
    Q_OBJECT
public:
    explicit TelemetryAxisWidget(QWidget* parent);
    ~TelemetryAxisWidget() override;

    void set_idn(QString name);
    void set_type(QString type);
    void set_index(int index);
    void set_status(int status);
    void set_position(double position);
    void set_ncor_position(double position);
    void set_tandem_synced(bool synced);

    // Binds the tile to the client's axis number `axis` and follows it.
    // Throws std::out_of_range for a number outside the axis table, with the
    // tile left as it was.
    void subscribe_to_notifications(ScpiClient* client, int axis);
    void unsubscribe_from_notifications();

    Axis* axis() const { return _axis; }

protected:
    void drop_live_objects() override;
    void show_not_live() override;

private:
    void setup_ui();

    QGridLayout* _layout;
    TileLabel* _type_lbl;
    TileLabel* _name_lbl;
    TileLabel* _status_lbl;
    TileLabel* _position_lbl;
    TileLabel* _ncor_position_lbl;
    TileLabel* _index_lbl;
    TileLabel* _type_val;
    TileLabel* _name_val;
    TileLabel* _status_val;
    TileLabel* _position_val;
    TileLabel* _ncor_position_val;
    TileLabel* _index_val;
    QLabel* _tandem_synced;
    std::vector<krx::subscription> _subscriptions;
    Axis* _axis = nullptr;
};

class TelemetryDeviceWidget : public TelemetryWidget {
    Q_OBJECT
public:
    explicit TelemetryDeviceWidget(QWidget* parent);
    TelemetryDeviceWidget(Device* dev, QWidget* parent);
    ~TelemetryDeviceWidget() override;

    // Binds the tile to a live device of its client and follows it.
    void subscribe_to_notifications(Device* dev);
    // Renews the subscriptions for the client's device number `device`.
    void subscribe_to_notifications(ScpiClient* client, int device);
    void unsubscribe_from_notifications();

    void set_name(QString name);
    void set_type(DeviceType type);
    void set_status(const int& status);
    void set_alarm(const std::string& alarm);
    void set_position(int64_t pulses);
    void set_unit_position(double units);
    void set_left_limit_switch_status(bool active);
    void set_right_limit_switch_status(bool active);

    // "0x" and the code in lower-case hexadecimal, left-aligned in two
    // characters; "---" for 0 and below.
    static std::string alarm_code_to_string(int code);
    static bool is_servo(DeviceType type);

    // The bound device, null when unbound or dropped. It may already be
    // gone from the client's tables: see live_device().
    Device* dev() const { return _dev; }
    // The bound device while it is still live, else null.
    Device* live_device() const;
    void hide_manual_control_button();

public slots:
    // Runs the manual servo dialog for the bound device; a device that is no
    // longer live gets the "Error" box instead.
    void manual_control_btn_clicked();

protected:
    void drop_live_objects() override;
    void show_not_live() override;

private:
    void setup_ui();
    void place_servo_rows();

    Device* _dev = nullptr;
    QGridLayout* _layout;
    TileLabel* _left_limit_switch_widget = nullptr;
    TileLabel* _right_limit_switch_widget = nullptr;
    TileLabel* _name_lbl;
    TileLabel* _status_lbl;
    TileLabel* _alarm_lbl;
    TileLabel* _type_lbl;
    TileLabel* _name_val;
    TileLabel* _status_val;
    TileLabel* _alarm_val;
    TileLabel* _type_val;
    TileLabel* _pos_lbl;
    TileLabel* _upos_lbl;
    TileLabel* _pos_val;
    TileLabel* _upos_val;
    QPushButton* _manual_control_btn;
    std::vector<krx::subscription> _subscriptions;
};

class TelemetryGroupWidget : public TelemetryWidget {
    Q_OBJECT
public:
    TelemetryGroupWidget(Group* group, QWidget* parent);
    ~TelemetryGroupWidget() override;

    // Binds the tile to the client's group number `group` and shows its name.
    // A number outside the group table leaves the tile as it was.
    void subscribe_to_notifications(ScpiClient* client, int group);
    // Groups publish nothing: nothing to end.
    void unsubscribe_from_notifications() {}

    void set_name(QString name);
    void set_type(QString type);

    Group* group() const { return _group; }

public slots:
    void correction_table_btn_clicked();

protected:
    void drop_live_objects() override;

private:
    Group* _group;
    QPushButton* _correction_table_btn;
    TileLabel* _type_lbl;
    TileLabel* _type_val;
    TileLabel* _name_lbl;
    TileLabel* _name_val;
    QGridLayout* _layout;
};
