// "Search Devices by IP Addresses": remembered single addresses and ranges; the selected entries
// are the active search, with the pace of range sweeps.
#pragma once

#include "common/address.h"

#include <QDialog>

#include <utility>
#include <vector>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace nw {
class Operator;
class ProfileStore;
} // namespace nw

namespace nw::gui {

class IpSearchDialog : public QDialog {
    Q_OBJECT
public:
    IpSearchDialog(ProfileStore& store, Operator& op, QWidget* parent = nullptr);

    const std::vector<Ipv4>& singles() const { return singles_; }
    const std::vector<std::pair<Ipv4, Ipv4>>& ranges() const { return ranges_; }
    int rate() const { return rate_; }

    QListWidget* list() const { return list_; }
    QLineEdit* rate_edit() const { return rate_edit_; }
    QPushButton* new_button() const { return new_; }
    QPushButton* delete_button() const { return delete_; }

    void accept() override;

private:
    void entry_edited(QListWidgetItem* item);
    QListWidgetItem* add_item(const QString& text);

    ProfileStore& store_;
    Operator& op_;
    int stored_count_ = 0;
    std::vector<Ipv4> singles_;
    std::vector<std::pair<Ipv4, Ipv4>> ranges_;
    int rate_ = 10;
    QListWidget* list_;
    QLineEdit* rate_edit_;
    QPushButton* new_;
    QPushButton* delete_;
    bool editing_guard_ = false;
};

} // namespace nw::gui
