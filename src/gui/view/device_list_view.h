// CNodeweaveView: the device list. Owns discovery (endpoint, receive pipeline, search cycles)
// through the core's DiscoveryService, shows the table through DeviceListModel, keeps the Caution
// markers, sorts, shows the device tip, is the drag source of the device selection, and hosts the
// search commands and the options command.
#pragma once

#include "commands/login_commands.h"
#include "commands/network_settings.h"
#include "discovery/discovery_service.h"
#include "view/device_list_model.h"
#include "view/device_tip.h"

#include <QTableView>

#include <memory>

namespace nw {
class Operator;
}

namespace nw::gui {

class Document;

class DeviceListView : public QTableView, public DiscoveryObserver {
    Q_OBJECT
public:
    DeviceListView(Document& document, Operator& op, QWidget* parent = nullptr);
    ~DeviceListView() override;

    DeviceListModel& list_model() { return *model_; }
    DiscoveryService& discovery() { return *discovery_; }
    DeviceTip& tip() { return *tip_; }
    bool ascending() const { return model_->ascending(); }

    // Whether the first show starts discovery (tests outside the private network turn it off).
    static void set_autostart(bool on);

    // Starts discovery (the first show does it too). False when the ring could not be made.
    bool start_discovery();
    void stop_discovery();

    // The row that is both focused and selected, or -1.
    int focused_selected_row() const;
    std::vector<int> selected_rows() const;

    // Commands.
    void broadcast_search();
    void search_by_ip();
    void search_by_mac();
    void rescan();
    bool can_rescan() const;
    void add_device();
    void options();
    void sort_by(int key);           // menu sort commands keep the direction
    void sort_by_column(int column); // header clicks reverse it

    // Security commands.
    DeviceSelection selection();
    void login(bool after_manual_add = false);
    void logout();
    void change_password();

    // The one-datagram device commands.
    void network_settings();
    void locate();
    void reboot();
    void erase();
    // The probe of a new static address (an ICMP echo unless replaced, as tests do).
    void set_address_probe(AddressProbe probe) { address_probe_ = std::move(probe); }

    // The legend shown over the Caution header.
    static QString legend_text();
    // The tip of a device row.
    QString row_tip_text(int row) const;

    // Pauses discovery around a command: no search cycle, the receive worker parked, no tips.
    void pause();
    void resume();

Q_SIGNALS:
    void device_count_changed(int count);
    void first_worker_event();
    void commands_changed();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The list takes device drags and file drops (the cursor says so) but does nothing with them.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // DiscoveryObserver
    void on_record_changed(DeviceTable& table, bool ascending) override;
    void on_aging(DeviceTable& table, bool ascending) override;
    void on_kept_restored() override;
    void on_reset_ack(Ipv4 device) override;

private:
    class Sink;
    class CommandHost;
    void sync_settings();
    void apply_column_widths();
    void update_tip(const QPoint& global_pos, QWidget* source);
    void hide_tip();
    void clear_rows_for_search(int search_type);
    void worker_event();
    void refresh_with_selection(const std::function<void()>& change);
    int row_of(const DeviceRecord* record) const;
    SecurityContext security_context();
    void run_security(bool (*allowed)(const DeviceSelection&),
                      void (*command)(const DeviceSelection&, SecurityContext&), bool after_manual_add = false);
    void set_row_marker(const DeviceRecord& record, std::string_view marker, bool on);

    Document& document_;
    Operator& op_;
    DiscoverySettings discovery_settings_;
    std::unique_ptr<Sink> sink_;
    std::unique_ptr<DeviceListModel> model_;
    std::unique_ptr<DiscoveryService> discovery_;
    AddressProbe address_probe_ = icmp_address_probe();
    DeviceTip* tip_ = nullptr;
    bool started_ = false;
    bool worker_event_seen_ = false;
    int show_tips_saved_ = -1;
    int pause_depth_ = 0;
    int hot_row_ = -1;
    QPoint last_cursor_{-1, -1};
    bool drag_armed_ = false;
    QPoint press_pos_;
};

} // namespace nw::gui
