// A titled box of radio buttons that each stand for a value, of which one or none is chosen: the
// settings pages show a value that has no button by choosing nothing.
#pragma once

#include <QGroupBox>

#include <cstdint>
#include <optional>
#include <vector>

class QRadioButton;

namespace nw::gui {

class ChoiceGroup : public QGroupBox {
    Q_OBJECT
public:
    // `columns` buttons a row.
    ChoiceGroup(const QString& title, int columns, QWidget* parent = nullptr);

    QRadioButton* add(const QString& text, std::uint32_t value, bool hidden = false);
    void set(std::optional<std::uint32_t> value);
    std::optional<std::uint32_t> value() const;
    QRadioButton* button(std::uint32_t value) const;
    const std::vector<std::pair<QRadioButton*, std::uint32_t>>& buttons() const { return buttons_; }

Q_SIGNALS:
    // The operator chose a value.
    void chosen(std::uint32_t value);

private:
    int columns_;
    int placed_ = 0;
    std::vector<std::pair<QRadioButton*, std::uint32_t>> buttons_;
};

} // namespace nw::gui
