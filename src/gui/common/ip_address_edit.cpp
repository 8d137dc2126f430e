#include "common/ip_address_edit.h"

#include "common/text.h"

#include <QRegularExpressionValidator>

namespace nw::gui {

IpAddressEdit::IpAddressEdit(QWidget* parent) : QLineEdit(parent) {
    // Digits and dots only, at most four parts of three digits; the value is checked on use.
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^\\d{0,3}(\\.\\d{0,3}){0,3}$")), this));
    setPlaceholderText(QStringLiteral("0.0.0.0"));
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("000.000.000.000")) + 16);
}

std::optional<Ipv4> IpAddressEdit::address() const { return parse_ipv4(ss(text().trimmed())); }

void IpAddressEdit::set_address(Ipv4 ip) { setText(qs(format_ipv4(ip))); }

} // namespace nw::gui
