// "COM Ports Setting" (CCOMPropertySheet) and its pages (CCOMPortSettingsDlg) in the three
// templates. The widgets mirror the controls of a core PortSheet page: every rule — what a value
// shows, what a page takes, Refresh, "Apply to all serial ports", the local port check — is the
// sheet's, and every device read goes through it.
#pragma once

#include "commands/forms.h"
#include "commands/port_sheet.h"

#include <QDialog>
#include <QWidget>

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;

namespace nw::gui {

class ChoiceGroup;
class LinkPageWidget;
class TcpServerPage;
class TcpClientPage;
class UdpPage;
class UdpTarvikPage;

// One tab of the sheet. It passes values between its widgets and PageControls through pull and
// push, and shows or hides the four link mode pages.
class ComPortPage : public QWidget, public PageView {
    Q_OBJECT
public:
    ComPortPage(PortSheet& sheet, int index, Operator& op, QWidget* parent = nullptr);
    ~ComPortPage() override;

    // The page's first showing (the sheet reads its port then).
    void activate();
    void pull(PageControls& controls) override;
    void push(const PageControls& controls) override;
    // Puts the focus on the control a refused link mode input names.
    void focus(LinkField field);

    // Every pointer starts null, and any widget the page never builds stays null.
    struct DelimiterWidgets {
        QGroupBox* box = nullptr;
        QCheckBox* enable = nullptr; // Lu page
        QRadioButton* timer = nullptr;
        QLineEdit* timer_edit = nullptr;
        QRadioButton* characters = nullptr;
        QLineEdit* characters_edit = nullptr;
    };
    QPushButton* refresh_button() const { return refresh_; }
    QPushButton* apply_serial_button() const { return apply_serial_; }
    QPushButton* apply_link_button() const { return apply_link_; }
    QPushButton* advanced_button() const { return advanced_; }
    QPushButton* option_button() const { return option_; }
    ChoiceGroup* type_group() const { return type_; }
    ChoiceGroup* baud_group() const { return baud_; }
    ChoiceGroup* data_group() const { return data_; }
    ChoiceGroup* stop_group() const { return stop_; }
    ChoiceGroup* parity_group() const { return parity_; }
    ChoiceGroup* flow_group() const { return flow_; }
    ChoiceGroup* keep_group() const { return keep_; }
    ChoiceGroup* link_group() const { return link_; }
    QLineEdit* alias_edit() const { return alias_; }
    QSpinBox* ethernet_spin() const { return ethernet_; }
    // There is no range check, so group must be 0 or 1 to index groups_.
    const DelimiterWidgets& delimiter(int group) const { return groups_[static_cast<std::size_t>(group)]; }
    TcpServerPage* server_page() const { return server_; }
    TcpClientPage* client_page() const { return client_; }
    UdpPage* udp_page() const { return udp_; }
    UdpTarvikPage* udp_tarvik_page() const { return udp_tarvik_; }

private:
    QWidget* build_delimiter(int group, const QString& title);
    void build_link_box();
    LinkPageWidget* link_page(std::uint8_t mode) const;
    void watch_local_port(LinkPageWidget* page);
    void check_local_port(LinkPageWidget* page);
    void ensure_link_widgets(const LinkControls& l);
    void apply_to_all(SheetPart part);
    void open_option();
    void open_advanced();
    void update_delimiter_enabled(int group, const DelimiterGroupControls& g, bool old_style);

    // sheet_, op_ and layout_ are references, so what they refer to must outlive the page.
    PortSheet& sheet_;
    int index_;
    Operator& op_;
    const PageLayout& layout_;
    bool checking_port_ = false;
    QPushButton* refresh_ = nullptr;
    QPushButton* apply_serial_ = nullptr;
    QPushButton* apply_link_ = nullptr;
    QPushButton* advanced_ = nullptr;
    QPushButton* option_ = nullptr;
    QLineEdit* alias_ = nullptr;
    QSpinBox* ethernet_ = nullptr;
    ChoiceGroup* type_ = nullptr;
    ChoiceGroup* baud_ = nullptr;
    ChoiceGroup* data_ = nullptr;
    ChoiceGroup* stop_ = nullptr;
    ChoiceGroup* parity_ = nullptr;
    ChoiceGroup* flow_ = nullptr;
    ChoiceGroup* keep_ = nullptr;
    ChoiceGroup* link_ = nullptr;
    // Holds the two delimiter groups, indexed 0 and 1 through delimiter().
    std::array<DelimiterWidgets, 2> groups_;
    QStackedWidget* link_stack_ = nullptr;
    QWidget* link_placeholder_ = nullptr;
    TcpServerPage* server_ = nullptr;
    TcpClientPage* client_ = nullptr;
    UdpPage* udp_ = nullptr;
    UdpTarvikPage* udp_tarvik_ = nullptr;
};

// The modal dialog that holds one ComPortPage per tab, kept in pages_.
class ComPortSheet : public QDialog {
    Q_OBJECT
public:
    ComPortSheet(const PortSheetPrompt& prompt, Operator& op, QWidget* parent = nullptr);

    // Uses at(), so an index outside pages_ throws std::out_of_range.
    ComPortPage* page(int i) const { return pages_.at(static_cast<std::size_t>(i)); }
    QTabWidget* tabs() const { return tabs_; }
    QCheckBox* same_model_check() const { return same_model_; }
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // A reference, so the sheet must outlive the dialog.
    PortSheet& sheet_;
    QTabWidget* tabs_;
    QCheckBox* same_model_;
    std::vector<ComPortPage*> pages_;
};

// Opens the sheet dialog for a prompt. op_ and parent_ are kept as given, so both must outlive the
// form.
class QtPortSheetForm : public Form<PortSheetPrompt> {
public:
    QtPortSheetForm(Operator& op, QWidget* parent) : op_(op), parent_(parent) {}
    std::optional<PortSheetAnswer> ask(const PortSheetPrompt& prompt) override;

private:
    Operator& op_;
    QWidget* parent_;
};

} // namespace nw::gui
