// A field for one dotted IPv4 address.
#pragma once

#include "common/address.h"

#include <QLineEdit>

#include <optional>

namespace nw::gui {

class IpAddressEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit IpAddressEdit(QWidget* parent = nullptr);
    std::optional<Ipv4> address() const;
    void set_address(Ipv4 ip);
};

} // namespace nw::gui
