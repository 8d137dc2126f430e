// "Advanced Delimiter Settings" (CADVANCEDELIMITER): the new-style packet delimiters of a port, on a
// private copy of the page's settings that goes back only on OK.
#pragma once

#include "commands/advanced_delimiter.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace nw {
class Operator;
}

namespace nw::gui {

class AdvancedDelimiterDialog : public QDialog {
    Q_OBJECT
public:
    AdvancedDelimiterDialog(const PortSettings& settings, Operator& op, QWidget* parent = nullptr);
    // The settings as edited (after OK).
    const PortSettings& settings() const { return settings_; }
    void accept() override;

    struct Rule {
        QCheckBox* timer = nullptr;
        QLineEdit* timer_edit = nullptr;
        QRadioButton* automatic = nullptr; // serial to network only
        QRadioButton* manual = nullptr;
        QCheckBox* max_bytes = nullptr;
        QLineEdit* max_edit = nullptr;
        QCheckBox* characters = nullptr;
        QLineEdit* characters_edit = nullptr;
    };
    const Rule& serial_to_network() const { return rules_[0]; }
    const Rule& network_to_serial() const { return rules_[1]; }

private:
    QWidget* build_rule(int which, const QString& title);
    void show_rule(int which, const DelimiterRuleControls& c);
    DelimiterRuleControls rule_controls(int which) const;
    void click(int which, DelimiterClick what);

    PortSettings settings_;
    Operator& op_;
    Rule rules_[2];
};

} // namespace nw::gui
