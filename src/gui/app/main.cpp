// nodeweave-utility: the desktop program.
#include "app/application.h"

#include "app/main_frame.h"
#include "tools/launchers.h"

#include <QApplication>
#include <QTimer>

#include <iostream>

#include <sys/prctl.h>

int main(int argc, char** argv) {
    // Login passwords live in this process: no core dump of it, and no other process of the user
    // reads its memory.
    ::prctl(PR_SET_DUMPABLE, 0);
    // The console the "Ping..." command opens in a terminal: no window, no second-copy check.
    if (const auto rc = nw::run_ping_console_if_asked(argc, argv, std::cin, std::cout)) return *rc;
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Nodeweave Utility"));
    QApplication::setOrganizationName(QStringLiteral("Corvane"));
    nw::gui::Application app;
    if (!app.start_up()) return 1;
    // For the demo and the screenshots of the README: NODEWEAVE_SCREENSHOT=FILE.png writes the main
    // window to FILE after NODEWEAVE_SCREENSHOT_DELAY milliseconds (default 3000) and ends.
    if (const QString shot = qEnvironmentVariable("NODEWEAVE_SCREENSHOT"); !shot.isEmpty()) {
        const int delay = qEnvironmentVariableIntValue("NODEWEAVE_SCREENSHOT_DELAY");
        QTimer::singleShot(delay > 0 ? delay : 3000, &qt, [&app, shot] {
            app.main_frame()->grab().save(shot);
            QApplication::quit();
        });
    }
    const int rc = QApplication::exec();
    app.shut_down();
    return rc;
}
