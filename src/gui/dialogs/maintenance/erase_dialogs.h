// "Erase Confirming" (the second warning before an erase) and "Erasing Flash" (the wait while the
// device erases, about 30 seconds, that cannot be closed before it has run through).
#pragma once

#include "commands/device_actions.h"
#include "commands/forms.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace nw::gui {

class EraseConfirmDialog : public QDialog {
    Q_OBJECT
public:
    explicit EraseConfirmDialog(QWidget* parent = nullptr);
    QPushButton* continue_button() const { return continue_; }
    QPushButton* quit_button() const { return quit_; }

private:
    QPushButton* continue_;
    QPushButton* quit_;
};

class ErasingFlashDialog : public QDialog {
    Q_OBJECT
public:
    // `step_ms`: the time between steps (300 ms; tests pass less).
    explicit ErasingFlashDialog(QWidget* parent = nullptr, int step_ms = -1);

    QProgressBar* bar() const { return bar_; }
    QPushButton* ok_button() const { return ok_; }
    bool finished() const { return finished_; }
    int step() const { return step_; }
    // One step of the progress (the timer calls it).
    void advance();

    void reject() override;
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QProgressBar* bar_;
    QPushButton* ok_;
    QTimer* timer_;
    int step_ = 0;
    bool finished_ = false;
};

// "Erase Confirming" and "Erasing Flash" as the erase command's forms.
class QtEraseForms : public Form<EraseConfirmPrompt>, public Form<ErasingFlashPrompt> {
public:
    explicit QtEraseForms(QWidget* parent) : parent_(parent) {}
    std::optional<bool> ask(const EraseConfirmPrompt& prompt) override;
    std::optional<bool> ask(const ErasingFlashPrompt& prompt) override;
    void provide_to(FormSet& forms) {
        forms.provide<EraseConfirmPrompt>(*this);
        forms.provide<ErasingFlashPrompt>(*this);
    }

private:
    QWidget* parent_;
};

} // namespace nw::gui
