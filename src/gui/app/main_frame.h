// CMainFrame: menus, the toolbar, the status bar with the device count, and the client area with
// the device list above and the virtual COM pane below (hidden until asked for). Its commands come
// from one table; the command runner hosts them.
#pragma once

#include "app/command_table.h"
#include "commands/forms.h"

#include <QMainWindow>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QSplitter;

namespace nw {
class Operator;
}

namespace nw::gui {

class Document;
class DeviceListView;
class CommandRunner;

class MainFrame : public QMainWindow {
    Q_OBJECT
public:
    // `op` and `forms` replace the desktop dialogs (tests give scripted ones).
    MainFrame(Document& document, Operator* op = nullptr, const FormSet* forms = nullptr, QWidget* parent = nullptr);
    ~MainFrame() override;

    // Whether the first show starts discovery (tests outside the private network turn it off).
    static void set_autostart(bool on);

    DeviceListView* device_list() const { return list_; }
    CommandRunner& runner() const { return *runner_; }
    QWidget* vcom_pane() const { return vcom_; }
    bool split() const { return split_; }
    void toggle_configuration();
    QString ready_text() const { return ready_text_; }
    QLabel* ready_label() const { return ready_label_; }
    QAction* action(CommandId id) const;
    QToolBar* tool_bar() const { return toolbar_; }

    // The device list's context menu for a right click at `at` (list viewport coordinates): the
    // row there becomes the selection first when it is not selected.
    std::unique_ptr<QMenu> list_menu(const QPoint& at);

    // WM_DEVICE_COUNT: a count of 0 or more sets the ready text.
    void on_device_count(int count);
    // What is enabled follows the selection (menus call it as they open).
    void update_command_states();

Q_SIGNALS:
    void first_worker_event();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::vector<CommandSpec> command_table();
    void build_actions();
    void build_menus();
    void build_toolbar();
    // The ready text, and how many replies a full list dropped.
    void show_status();
    // Window geometry, column widths and the configuration pane's height in the user settings.
    void restore_layout();
    void save_layout();

    Document& document_;
    std::unique_ptr<Operator> own_operator_;
    Operator* op_;
    DeviceListView* list_ = nullptr;
    CommandRunner* runner_ = nullptr;
    QWidget* vcom_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QLabel* ready_label_ = nullptr;
    QString ready_text_;
    std::uint64_t shown_drops_ = 0;
    bool split_ = false;
    int vcom_height_ = 0;
    bool columns_restored_ = false;
    std::vector<CommandSpec> commands_;
    std::map<CommandId, QAction*> actions_;
};

} // namespace nw::gui
