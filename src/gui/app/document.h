// CNodeweaveDoc, the workbench: the user's settings, the device table with its list model, and
// discovery (endpoint, receive pipeline, search cycles) running over them. Loaded when the program
// starts and saved when it ends. The windows show what it holds and host the commands that change
// it; none of them owns it.
#pragma once

#include "discovery/device_table.h"
#include "discovery/discovery_service.h"
#include "platform/login_passwords.h"
#include "platform/profile_store.h"
#include "settings/app_settings.h"
#include "view/device_list_model.h"

#include <QObject>

#include <memory>

namespace nw {
class Operator;
}

namespace nw::gui {

class Document : public QObject, public DiscoveryObserver {
    Q_OBJECT
public:
    // Loads the settings from `store` (the user's profile when null).
    explicit Document(std::unique_ptr<ProfileStore> store = nullptr, Operator* op = nullptr);
    ~Document() override;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    void save();
    ProfileStore& store() { return *store_; }
    LoginPasswords& passwords() { return *passwords_; }
    AppSettings& settings() { return settings_; }
    DeviceTable& table() { return table_; }
    SearchCriteria& criteria() { return table_.criteria(); }
    DeviceListModel& model() { return *model_; }
    DiscoveryService& discovery() { return *discovery_; }

    // Starts discovery. False when the ring could not be made.
    bool start_discovery();
    void stop_discovery();
    bool discovery_started() const { return started_; }
    // Takes the settings the user may have changed into the running discovery.
    void sync_discovery_settings();
    // A search of the given type starts: its rows go, the type is remembered.
    void clear_rows_for_search(SearchType type);
    // The list's direction (the table keeps its storage ascending).
    void set_ascending(bool ascending);
    bool ascending() const { return model_->ascending(); }
    // Rescan is possible while no login state is set aside.
    bool can_rescan() const { return table_.kept_count() == 0; }

    // Tells (once per session, through store_failed) that the settings are not being kept.
    void report_store_failure(const std::string& reason);
    static constexpr const char* kStoreFailure =
        "The settings cannot be kept in \"%s\": %s\nWhat you change in this session will be lost when the program "
        "ends.";

    // The clipboard format of the device drag: the name the maker's other tools (and the virtual
    // COM list) know it by.
    static const char* drag_format() { return "CorvanePortlyn"; }

Q_SIGNALS:
    void device_count_changed(int count);
    // The first event from a discovery worker (the splash screen closes on it).
    void first_worker_event();
    // A row changed in place or is about to be replaced: a tip over it is stale.
    void row_refreshed();
    // An aging pass removed `row`.
    void row_removed(int row);
    // Login states set aside for a rescan were taken back (rescan is possible again).
    void kept_restored();
    void reset_acknowledged(Ipv4 device);
    // The profile store failed to write (or read) its file: `reason` names the file.
    void store_failed(const QString& reason);

private:
    class Sink;
    void worker_event();
    // DiscoveryObserver
    void on_record_changed(DeviceTable& table, bool ascending) override;
    void on_aging(DeviceTable& table, bool ascending) override;
    void on_kept_restored() override;
    void on_reset_ack(Ipv4 device) override;

    std::unique_ptr<ProfileStore> store_;
    std::unique_ptr<LoginPasswords> passwords_;
    bool store_failure_told_ = false;
    AppSettings settings_;
    DeviceTable table_;
    DiscoverySettings discovery_settings_;
    std::unique_ptr<DeviceListModel> model_;
    std::unique_ptr<Sink> sink_;
    std::unique_ptr<DiscoveryService> discovery_;
    bool started_ = false;
    bool worker_event_seen_ = false;
    bool saved_ = false;
};

} // namespace nw::gui
