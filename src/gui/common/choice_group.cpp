/*
 * Builds a titled grid of radio buttons, each tied to a value, and keeps at most one checked
 * through its own click handler rather than Qt's exclusivity, so the group can also show no
 * choice.
 */
#include "common/choice_group.h"

#include <QGridLayout>
#include <QRadioButton>

namespace nw::gui {

ChoiceGroup::ChoiceGroup(const QString& title, int columns, QWidget* parent)
    : QGroupBox(title, parent), columns_(std::max(1, columns)) {
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(2);
}

QRadioButton* ChoiceGroup::add(const QString& text, std::uint32_t value, bool hidden) {
    auto* b = new QRadioButton(text, this);
    // Buttons are exclusive by hand: a group of auto-exclusive buttons cannot show "none".
    b->setAutoExclusive(false);
    buttons_.emplace_back(b, value);
    if (hidden) {
        b->hide();
    } else {
        auto* grid = static_cast<QGridLayout*>(layout());
        // Only shown buttons take a cell: with 3 columns, the fourth shown button goes to row 1,
        // column 0.
        grid->addWidget(b, placed_ / columns_, placed_ % columns_);
        ++placed_;
    }
    connect(b, &QRadioButton::clicked, this, [this, b, value] {
        // A click leaves just this button checked and emits chosen; set() changes the checks
        // without emitting.
        for (const auto& entry : buttons_) entry.first->setChecked(entry.first == b);
        Q_EMIT chosen(value);
    });
    return b;
}

void ChoiceGroup::set(std::optional<std::uint32_t> value) {
    for (const auto& [b, v] : buttons_) b->setChecked(value && *value == v);
}

std::optional<std::uint32_t> ChoiceGroup::value() const {
    for (const auto& [b, v] : buttons_)
        if (b->isChecked()) return v;
    return std::nullopt;
}

QRadioButton* ChoiceGroup::button(std::uint32_t value) const {
    for (const auto& [b, v] : buttons_)
        if (v == value) return b;
    return nullptr;
}

} // namespace nw::gui
