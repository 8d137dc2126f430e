// What a settings file holds, as the export and import dialogs show it: the device's addresses and
// SNMP texts, the list of its serial ports, and the chosen port's settings and link lines.
#pragma once

#include "settingsfile/settings_file.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;

namespace nw::gui {

class SettingsView : public QWidget {
    Q_OBJECT
public:
    // `zema`: the layout with the "Ethernet:" line (the two-LAN family).
    SettingsView(bool zema, QWidget* parent = nullptr);

    // Shows `settings` (nothing: an empty display) for a device of the Lu family or not.
    void show_settings(const std::optional<SettingsFile>& settings, bool lu_family);
    // Replaces one port's settings (after a Refresh) and shows it when it is the chosen one.
    void replace_port(int port, const PortSettings& settings);
    const std::optional<SettingsFile>& settings() const { return settings_; }
    // The chosen port, 1-based; 0 when the list is empty.
    int current_port() const;

    QListWidget* port_list() const { return ports_; }
    // The text a field shows, by its label ("Baud rate:", "link1" … "link4" for the link lines).
    QString field_text(const QString& name) const;
    QLineEdit* ip_edit() const { return ip_; }

private:
    void show_port(int port);

    bool zema_;
    bool lu_ = false;
    std::optional<SettingsFile> settings_;
    QLineEdit* ip_;
    QLineEdit* netmask_;
    QLineEdit* gateway_;
    QLineEdit* snmp_name_;
    QLineEdit* snmp_location_;
    QLineEdit* snmp_contact_;
    QListWidget* ports_;
    QLabel* delimiter1_label_;
    QLabel* delimiter2_label_;
    std::vector<std::pair<QString, QLabel*>> fields_;
};

} // namespace nw::gui
