// CMainFrame: menus, the toolbar, the status bar with the device count, and the client area with
// the device list above and the virtual COM pane below (hidden until asked for).
#pragma once

#include <QMainWindow>

#include <map>
#include <memory>

class QAction;
class QLabel;
class QSplitter;

namespace nw {
class Operator;
}

namespace nw::gui {

class Document;
class DeviceListView;

class MainFrame : public QMainWindow {
    Q_OBJECT
public:
    MainFrame(Document& document, Operator* op = nullptr, QWidget* parent = nullptr);
    ~MainFrame() override;

    DeviceListView* device_list() const { return list_; }
    QWidget* vcom_pane() const { return vcom_; }
    bool split() const { return split_; }
    void toggle_configuration();
    QString ready_text() const { return ready_text_; }
    QLabel* ready_label() const { return ready_label_; }
    // A command's action by its menu text without "&" (for example "Broadcast Search...").
    QAction* action(const QString& name) const;
    QToolBar* tool_bar() const { return toolbar_; }

    // WM_DEVICE_COUNT: a count of 0 or more sets the ready text.
    void on_device_count(int count);

Q_SIGNALS:
    void first_worker_event();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* add_action(QMenu* menu, const char* text, const char* prompt, const QKeySequence& shortcut = {});
    void build_menus();
    void build_toolbar();
    void update_command_states();

    Document& document_;
    std::unique_ptr<Operator> own_operator_;
    Operator* op_;
    DeviceListView* list_ = nullptr;
    QWidget* vcom_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QLabel* ready_label_ = nullptr;
    QString ready_text_;
    bool split_ = false;
    int vcom_height_ = 0;
    std::map<QString, QAction*> actions_;
    QAction* toggle_action_ = nullptr;
};

} // namespace nw::gui
