/*
 * Lays out a read-only display of a settings file: a System group with addresses and SNMP texts,
 * and a Serial port group. In that group, a list of COM entries chooses which port's summary fills
 * the labels beside it. Each port value label is stored in fields_ under a name key, and show_port
 * fills the labels by matching these keys against the lines from summarize_port. show_settings
 * replaces the whole file shown, replace_port swaps one port, and a change of the list's current
 * row calls show_port with the 1-based port number.
 */
#include "dialogs/settingsfile/settings_view.h"

#include "commands/port_summary.h"
#include "common/fixed_text.h"
#include "common/text.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace nw::gui {

namespace {

// Joins the translated parts of one summary line into one label text.
QString line_text(const SummaryLine& line) {
    QString out;
    for (const OperatorText& part : line) out += ui(part);
    return out;
}

QString text_of(const char* field, std::size_t size) { return qs(bounded_text(field, size)); }

} // namespace

SettingsView::SettingsView(bool zema, QWidget* parent) : QWidget(parent), zema_(zema) {
    const auto read_only = [this] {
        auto* e = new QLineEdit(this);
        e->setReadOnly(true);
        return e;
    };
    ip_ = read_only();
    netmask_ = read_only();
    gateway_ = read_only();
    snmp_name_ = read_only();
    snmp_location_ = read_only();
    snmp_contact_ = read_only();
    // The addresses are what the file or the device holds; nothing here edits them.
    for (QLineEdit* e : {ip_, netmask_, gateway_}) e->setEnabled(false);

    auto* system = new QGroupBox(tr("System"), this);
    auto* system_form = new QFormLayout(system);
    system_form->addRow(tr("IP address:"), ip_);
    system_form->addRow(tr("Subnet mask:"), netmask_);
    system_form->addRow(tr("Default gateway:"), gateway_);
    system_form->addRow(tr("SNMP name:"), snmp_name_);
    system_form->addRow(tr("Location:"), snmp_location_);
    system_form->addRow(tr("Contact:"), snmp_contact_);

    ports_ = new QListWidget(this);
    // The list is at most twice the width of "COM16" plus 24 pixels.
    ports_->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("COM16")) * 2 + 24);
    auto* port_box = new QGroupBox(tr("Serial port"), this);
    auto* port_grid = new QGridLayout(port_box);
    // The list spans 20 rows of column 0; captions sit in column 1 and values in column 2.
    port_grid->addWidget(ports_, 0, 0, 20, 1);
    int row = 0;
    // Adds a caption and value pair on the next grid row and records the value under `name`, the
    // untranslated key that show_port and field_text match; label_out receives the caption for
    // text set later.
    const auto add_field = [&](const QString& name, const QString& label_text, QLabel** label_out = nullptr) {
        auto* label = new QLabel(label_text, port_box);
        auto* value = new QLabel(port_box);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        port_grid->addWidget(label, row, 1);
        port_grid->addWidget(value, row, 2);
        ++row;
        fields_.emplace_back(name, value);
        if (label_out) *label_out = label;
    };
    add_field(QStringLiteral("Type:"), tr("Type:"));
    add_field(QStringLiteral("Baud rate:"), tr("Baud rate:"));
    add_field(QStringLiteral("Data bits:"), tr("Data bits:"));
    add_field(QStringLiteral("Stop bits:"), tr("Stop bits:"));
    add_field(QStringLiteral("Parity:"), tr("Parity:"));
    // The delimiter captions start empty; show_settings sets them, since they depend on the Lu
    // family flag.
    add_field(QStringLiteral("delimiter1"), {}, &delimiter1_label_);
    add_field(QStringLiteral("delimiter2"), {}, &delimiter2_label_);
    add_field(QStringLiteral("Flow control:"), tr("Flow control:"));
    add_field(QStringLiteral("Alias name:"), tr("Alias name:"));
    // Only the zema layout has an Ethernet value; elsewhere show_port finds no field with that key
    // and drops the line.
    if (zema_) add_field(QStringLiteral("Ethernet:"), tr("Ethernet:"));
    auto* link_title = new QLabel(tr("Link mode:"), port_box);
    port_grid->addWidget(link_title, row++, 1, 1, 2);
    // Four link rows under a heading span both columns, keyed link1 to link4.
    for (int i = 1; i <= 4; ++i) {
        auto* value = new QLabel(port_box);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        port_grid->addWidget(value, row++, 1, 1, 2);
        fields_.emplace_back(QStringLiteral("link%1").arg(i), value);
    }
    port_grid->setColumnStretch(2, 1);
    port_grid->setRowStretch(row, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(system);
    layout->addWidget(port_box, 1);

    // Row r is port r+1, so a row of -1 gives port 0, which only clears the fields.
    connect(ports_, &QListWidget::currentRowChanged, this, [this](int r) { show_port(r + 1); });
    // Starts with an empty display.
    show_settings(std::nullopt, false);
}

void SettingsView::show_settings(const std::optional<SettingsFile>& settings, bool lu_family) {
    settings_ = settings;
    lu_ = lu_family;
    const DelimiterLabels labels = delimiter_labels(lu_family);
    delimiter1_label_->setText(ui(OperatorText(labels.first)));
    delimiter2_label_->setText(ui(OperatorText(labels.second)));
    // Signals are blocked while the list is cleared and refilled, so show_port runs once, at the
    // end, and not for each row change.
    const QSignalBlocker block(ports_);
    ports_->clear();
    if (!settings_) {
        for (QLineEdit* e : {ip_, netmask_, gateway_, snmp_name_, snmp_location_, snmp_contact_}) e->clear();
        show_port(0);
        return;
    }
    const DeviceInfo& info = settings_->info;
    ip_->setText(qs(format_ipv4(info.ip)));
    netmask_->setText(qs(format_ipv4(info.netmask)));
    gateway_->setText(qs(format_ipv4(info.gateway)));
    snmp_name_->setText(text_of(info.snmp_name, sizeof info.snmp_name));
    snmp_location_->setText(text_of(info.snmp_location, sizeof info.snmp_location));
    snmp_contact_->setText(text_of(info.snmp_contact, sizeof info.snmp_contact));
    // Ports are named by position, e.g. three ports give COM1, COM2 and COM3.
    for (std::size_t p = 1; p <= settings_->ports.size(); ++p) ports_->addItem(QStringLiteral("COM%1").arg(p));
    ports_->setCurrentRow(settings_->ports.empty() ? -1 : 0);
    show_port(settings_->ports.empty() ? 0 : 1);
}

void SettingsView::replace_port(int port, const PortSettings& settings) {
    // Nothing happens when no file is shown or the port is outside 1 to the port count; the
    // display changes only if that port is the chosen one.
    if (!settings_ || port < 1 || port > static_cast<int>(settings_->ports.size())) return;
    settings_->ports[static_cast<std::size_t>(port - 1)] = settings;
    if (port == current_port()) show_port(port);
}

int SettingsView::current_port() const { return ports_->currentRow() + 1; }

void SettingsView::show_port(int port) {
    // Every value is cleared first, so no file or an out-of-range port leaves all fields blank.
    for (auto& [name, label] : fields_) label->clear();
    if (!settings_ || port < 1 || port > static_cast<int>(settings_->ports.size())) return;
    const PortSummary s = summarize_port(settings_->ports[static_cast<std::size_t>(port - 1)], lu_);
    const std::pair<const char*, const SummaryLine*> lines[] = {
        {"Type:", &s.type},         {"Baud rate:", &s.baud},       {"Data bits:", &s.data_bits},
        {"Stop bits:", &s.stop_bits}, {"Parity:", &s.parity},      {"delimiter1", &s.delimiter1},
        {"delimiter2", &s.delimiter2}, {"Flow control:", &s.flow}, {"Alias name:", &s.alias},
        {"Ethernet:", &s.ethernet},
    };
    // A linear search for each line; fields_ holds at most 14 entries (nine fixed, Ethernet, four
    // link lines).
    for (const auto& [name, line] : lines)
        for (auto& [field, label] : fields_)
            if (field == QLatin1String(name)) label->setText(line_text(*line));
    // At most four link lines are shown: extra lines are dropped, and fewer leave the remaining
    // link labels blank.
    for (std::size_t i = 0; i < s.link.size() && i < 4; ++i)
        for (auto& [field, label] : fields_)
            if (field == QStringLiteral("link%1").arg(i + 1)) label->setText(line_text(s.link[i]));
}

// Gives an empty string for an unknown name.
QString SettingsView::field_text(const QString& name) const {
    for (const auto& [field, label] : fields_)
        if (field == name) return label->text();
    return {};
}

} // namespace nw::gui
