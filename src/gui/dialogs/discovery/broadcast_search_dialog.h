// "Broadcast Search": the broadcast address to search, from a remembered list.
#pragma once

#include "common/ip_address_edit.h"

#include <QDialog>

class QPushButton;
class QTreeWidget;

namespace nw {
class Operator;
class ProfileStore;
} // namespace nw

namespace nw::gui {

// A modal picker: a successful accept fills address(), and the getters expose its widgets.
class BroadcastSearchDialog : public QDialog {
    Q_OBJECT
public:
    BroadcastSearchDialog(ProfileStore& store, Ipv4 current, Operator& op, QWidget* parent = nullptr);

    // Holds the constructor's address until a successful accept replaces it.
    Ipv4 address() const { return address_; }
    IpAddressEdit* address_edit() const { return edit_; }
    QTreeWidget* list() const { return list_; }
    QPushButton* add_button() const { return add_; }
    QPushButton* delete_button() const { return delete_; }

    void accept() override;

private:
    void add_entry();
    void delete_selected();

    ProfileStore& store_;
    Operator& op_;
    Ipv4 address_;
    // The entry count read at construction. accept uses it to delete surplus numbered keys.
    int stored_count_ = 0;
    IpAddressEdit* edit_;
    QTreeWidget* list_;
    QPushButton* add_;
    QPushButton* delete_;
};

} // namespace nw::gui
