// COptionsDialog "Options": the period of automatic searches, the device tip, and the adapter
// address discovery binds to.
#pragma once

#include "platform/adapters.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace nw::gui {

struct OptionsValues {
    int search_seconds = 0;
    bool show_tips = true;
    bool terminal_only = false;
    int nic_index = 0; // 0 "DEFAULT" (all interfaces), else entry n of the adapter list
};

class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    OptionsDialog(const OptionsValues& values, std::vector<NicEntry> entries, QWidget* parent = nullptr);

    OptionsValues values() const { return values_; }
    const std::vector<NicEntry>& entries() const { return entries_; }

    QCheckBox* search_check() const { return search_check_; }
    QLineEdit* seconds_edit() const { return seconds_edit_; }
    QCheckBox* tips_check() const { return tips_check_; }
    QComboBox* nic_combo() const { return nic_combo_; }

    void accept() override;

private:
    // Below the minimum (or not a number), the field shows the minimum.
    void enforce_minimum();

    OptionsValues values_;
    std::vector<NicEntry> entries_;
    QCheckBox* search_check_;
    QLineEdit* seconds_edit_;
    QCheckBox* tips_check_;
    QCheckBox* terminal_check_;
    QComboBox* nic_combo_;
};

} // namespace nw::gui
