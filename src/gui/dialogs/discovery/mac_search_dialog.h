// "Filter Devices by MAC Addresses": a remembered list of MAC addresses (the selected ones are
// the filter) or a range of them typed into two rows of six byte boxes.
#pragma once

#include "discovery/management_packet.h"

#include <QDialog>
#include <QLineEdit>

#include <array>

class QCheckBox;
class QGroupBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace nw {
class Operator;
class ProfileStore;
} // namespace nw

namespace nw::gui {

// One byte of a MAC range: hexadecimal digits only; two digits turn upper case and move on to the
// next box of the row; leaving a box that does not hold two digits sets it to "00".
class MacByteEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit MacByteEdit(QWidget* parent = nullptr);
    void set_next(MacByteEdit* next) { next_ = next; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void text_edited(const QString& text);
    MacByteEdit* next_ = nullptr;
};

class MacSearchDialog : public QDialog {
    Q_OBJECT
public:
    MacSearchDialog(ProfileStore& store, const SearchCriteria& current, Operator& op, QWidget* parent = nullptr);

    const std::vector<MacAddress>& macs() const { return macs_; }
    bool mac_range() const { return range_; }
    const MacAddress& from() const { return from_; }
    const MacAddress& to() const { return to_; }

    QListWidget* list() const { return list_; }
    QCheckBox* range_check() const { return range_check_; }
    MacByteEdit* from_box(int i) const { return from_boxes_[static_cast<std::size_t>(i)]; }
    MacByteEdit* to_box(int i) const { return to_boxes_[static_cast<std::size_t>(i)]; }
    QPushButton* new_button() const { return new_; }
    QPushButton* delete_button() const { return delete_; }

    void accept() override;

private:
    void entry_edited(QListWidgetItem* item);
    void update_enabled();
    QListWidgetItem* add_item(const QString& text);

    ProfileStore& store_;
    Operator& op_;
    int stored_count_ = 0;
    std::vector<MacAddress> macs_;
    bool range_ = false;
    MacAddress from_{};
    MacAddress to_{};
    QListWidget* list_;
    QGroupBox* list_group_;
    QGroupBox* range_group_;
    QCheckBox* range_check_;
    QPushButton* new_;
    QPushButton* delete_;
    std::array<MacByteEdit*, 6> from_boxes_{};
    std::array<MacByteEdit*, 6> to_boxes_{};
    bool editing_guard_ = false;
};

} // namespace nw::gui
