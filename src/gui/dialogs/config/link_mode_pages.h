// The link mode pages of a serial port as widgets: CTCPServerModeDlg / CTCPServerTarvikDlg,
// CTCPClientModeDlg / CTCPClientTarvikDlg, CUDPModeDlg, CUDPModeTarvikDlg (inside a COM page or in
// a dialog of their own from "O&ption..."), and the two-LAN CUDPModeUpdateDlg. They show and hand
// back the plain controls of commands/link_pages.h; the rules are there.
#pragma once

#include "commands/link_pages.h"
#include "commands/port_sheet.h"

#include <QDialog>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace nw {
class Operator;
}

namespace nw::gui {

class IpAddressEdit;

class LinkPageWidget : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // The edit whose changes are checked against the other ports' local ports, and as what kind.
    virtual QLineEdit* local_port_edit() const { return nullptr; }
    virtual LocalPortKind local_port_kind() const { return LocalPortKind::tcp_server; }
    // The control a refused input names gets the focus (an address with its first part selected).
    virtual void focus(LinkField field) = 0;
};

class TcpServerPage : public LinkPageWidget {
    Q_OBJECT
public:
    TcpServerPage(bool extended, QWidget* parent = nullptr);
    void show_controls(const TcpServerControls& c);
    TcpServerControls controls() const;
    QLineEdit* local_port_edit() const override { return local_port_; }
    void focus(LinkField field) override;
    QCheckBox* filter_check() const { return filter_; }
    IpAddressEdit* filter_edit() const { return filter_ip_; }
    QCheckBox* virtual_com_check() const { return virtual_com_; }
    QComboBox* limit_combo() const { return limit_; } // extended only

private:
    void update_enabled();
    QLineEdit* local_port_;
    QCheckBox* filter_;
    IpAddressEdit* filter_ip_;
    QCheckBox* virtual_com_;
    QComboBox* limit_ = nullptr;
};

class TcpClientPage : public LinkPageWidget {
    Q_OBJECT
public:
    TcpClientPage(bool extended, QWidget* parent = nullptr);
    void show_controls(const TcpClientControls& c);
    TcpClientControls controls() const;
    void focus(LinkField field) override;
    IpAddressEdit* destination_edit() const { return destination_; }
    QLineEdit* port_edit() const { return port_; }
    QCheckBox* second_check() const { return second_; } // extended only

private:
    void update_enabled();
    IpAddressEdit* destination_;
    QLineEdit* port_;
    QCheckBox* second_ = nullptr;
    IpAddressEdit* destination2_ = nullptr;
    QLineEdit* port2_ = nullptr;
    QCheckBox* virtual_com_;
};

class UdpPage : public LinkPageWidget {
    Q_OBJECT
public:
    explicit UdpPage(QWidget* parent = nullptr);
    void show_controls(const UdpControls& c);
    UdpControls controls() const;
    QLineEdit* local_port_edit() const override { return local_port_; }
    LocalPortKind local_port_kind() const override { return LocalPortKind::udp; }
    void focus(LinkField field) override;
    IpAddressEdit* destination_edit() const { return destination_; }
    QLineEdit* port_edit() const { return port_; }

private:
    QLineEdit* local_port_;
    IpAddressEdit* destination_;
    QLineEdit* port_;
};

class UdpTarvikPage : public LinkPageWidget {
    Q_OBJECT
public:
    UdpTarvikPage(Operator& op, QWidget* parent = nullptr);
    void show_controls(const UdpTarvikControls& c);
    // The private copy with the shown group's controls as they stand.
    UdpTarvikControls controls() const;
    QLineEdit* local_port_edit() const override { return local_port_; }
    LocalPortKind local_port_kind() const override { return LocalPortKind::udp; }
    void focus(LinkField field) override;
    QComboBox* group_combo() const { return group_; }
    QCheckBox* enable_check() const { return enable_; }
    IpAddressEdit* from_edit() const { return from_; }
    IpAddressEdit* to_edit() const { return to_; }
    QLineEdit* port_edit() const { return port_; }

private:
    void show_group();
    void update_enabled();
    Operator& op_;
    mutable UdpTarvikControls state_;
    QLineEdit* local_port_;
    QComboBox* group_;
    QCheckBox* enable_;
    IpAddressEdit* from_;
    IpAddressEdit* to_;
    QLineEdit* port_;
};

// "UDP Mode" over two LAN ports (modal): OK writes the copy when both LANs pass.
class UdpTwoLanDialog : public QDialog {
    Q_OBJECT
public:
    UdpTwoLanDialog(PortSettings& copy, Operator& op, QWidget* parent = nullptr);
    void accept() override;
    IpAddressEdit* from_edit(int lan) const { return from_[lan]; }
    IpAddressEdit* to_edit(int lan) const { return to_[lan]; }
    QLineEdit* port_edit(int lan) const { return port_[lan]; }
    QLineEdit* local_edit(int lan) const { return local_[lan]; }

private:
    PortSettings& copy_;
    Operator& op_;
    IpAddressEdit* from_[2];
    IpAddressEdit* to_[2];
    QLineEdit* port_[2];
    QLineEdit* local_[2];
};

// A link mode page in a dialog of its own ("O&ption..."): OK takes the page into the copy and
// closes only when it passes.
class LinkModeDialog : public QDialog {
    Q_OBJECT
public:
    LinkModeDialog(std::uint8_t mode, PortSettings& copy, Operator& op, QWidget* parent = nullptr);
    LinkPageWidget* page() const { return page_; }
    void accept() override;

private:
    PortSettings& copy_;
    Operator& op_;
    LinkPageWidget* page_;
};

// The texts of the three modes (radio buttons and dialog titles).
QString link_mode_text(std::uint8_t mode);

} // namespace nw::gui
