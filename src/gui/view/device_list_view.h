// CNodeweaveView: the device list. Shows the workbench's table through its model, keeps the
// Caution markers, sorts, shows the device tip, and is the drag source of the device selection.
// It hosts no command: a double click asks for login or logout through a signal.
#pragma once

#include "commands/command_context.h"
#include "view/device_list_model.h"
#include "view/device_tip.h"

#include <QTableView>

#include <functional>

namespace nw::gui {

class Document;

class DeviceListView : public QTableView {
    Q_OBJECT
public:
    explicit DeviceListView(Document& document, QWidget* parent = nullptr);
    ~DeviceListView() override;

    DeviceListModel& list_model() { return model_; }
    DeviceTip& tip() { return *tip_; }
    bool ascending() const { return model_.ascending(); }

    // The row that is both focused and selected, or -1.
    int focused_selected_row() const;
    std::vector<int> selected_rows() const;
    // The devices a command acts on.
    DeviceSelection selection();
    // Selects one row and makes it the focused one.
    void select_only(int row);

    void sort_by(int key);           // menu sort commands keep the direction
    void sort_by_column(int column); // header clicks reverse it
    // The arrow on the sorted column's header, in the list's direction.
    void show_sort_indicator();

    // The columns in their proportions over the list's width, the last one stretching.
    void fit_columns();
    // The widths of all columns but the stretching last one, "w1,w2,..." for the user settings;
    // restoring refuses (false) a text that does not hold one sane width per column.
    QString column_widths() const;
    bool restore_column_widths(const QString& text);

    // The legend shown over the Caution header.
    static QString legend_text();
    // The tip of a device row.
    QString row_tip_text(int row) const;

    // Adds or removes a marker in the row of a record.
    void set_row_marker(const DeviceRecord& record, std::string_view marker, bool on);
    void hide_tip();
    // While a command runs no tip shows (nested).
    void suspend_tips(bool suspended);

Q_SIGNALS:
    // A double click on a row: log in to it, or out when it is logged in.
    void login_toggle_requested(bool logged_in);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The list takes device drags and file drops (the cursor says so) but does nothing with them.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void update_tip(const QPoint& global_pos, QWidget* source);
    void refresh_with_selection(const std::function<void()>& change);
    int row_of(const DeviceRecord* record) const;
    bool tips_shown() const;

    Document& document_;
    DeviceListModel& model_;
    DeviceTip* tip_ = nullptr;
    int tips_suspended_ = 0;
    int hot_row_ = -1;
    QPoint last_cursor_{-1, -1};
    bool drag_armed_ = false;
    QPoint press_pos_;
};

} // namespace nw::gui
