// The desktop program listing a large fleet: from the first datagram to the last row in the view,
// the longest stall of the window's event loop meanwhile, and the resident memory with the fleet
// listed against a bare Qt main window started the same way in the same run.
//   gui_bench [EXPECTED_DEVICES] [BURSTS]     (in the private test network: scripts/bench.sh)
//   gui_bench --bare                          prints the resident memory of a bare main window
#include "app/document.h"
#include "app/main_frame.h"
#include "platform/profile_store.h"
#include "view/device_list_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Lets the window settle, as the full run does before it measures.
void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The window thread's CPU time: a gap between two beats that the thread spent working, which a
// machine busy with other work does not lengthen the way it lengthens the wall-clock gap.
std::int64_t thread_cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--bare") {
        QMainWindow window;
        window.resize(1000, 600);
        window.show();
        settle(1500);
        std::printf("%ld\n", resident_kib());
        return 0;
    }
    const int expected = argc > 1 ? std::atoi(argv[1]) : 512;
    const int bursts = argc > 2 ? std::atoi(argv[2]) : 10;

    QTemporaryDir dir;
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    nw::gui::Document document(std::make_unique<nw::ProfileStore>(std::filesystem::path(dir.path().toStdString()) / "p.ini"));
    // The window is shown and settled first, so the first burst of rows is measured apart from
    // the window's own start: the first rows ever listed pay whatever the list sets up lazily.
    nw::gui::MainFrame::set_autostart(false);
    nw::gui::MainFrame frame(document);
    frame.show();
    nw::gui::DeviceListView* list = frame.device_list();
    nw::DiscoveryService& discovery = document.discovery();
    QAbstractItemModel* model = list->model();

    // The event loop's longest gap: a 2 ms timer that notes how late it fires.
    std::int64_t last_tick = now_ns(), worst_gap = 0;
    std::int64_t last_cpu = thread_cpu_ns(), worst_cpu_gap = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, &frame, [&] {
        const std::int64_t t = now_ns(), cpu = thread_cpu_ns();
        worst_gap = std::max(worst_gap, t - last_tick);
        worst_cpu_gap = std::max(worst_cpu_gap, cpu - last_cpu);
        last_tick = t;
        last_cpu = cpu;
    });
    beat.start(2);

    auto wait_for_rows = [&](int limit_ms) {
        QElapsedTimer t;
        t.start();
        while (model->rowCount() < expected && t.elapsed() < limit_ms)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        return now_ns();
    };
    settle(500);

    std::printf("burst  rows  first_datagram_to_all_rows_ms  last_datagram_to_all_rows_ms  longest_stall_ms"
                "  longest_stall_cpu_ms\n");
    double worst_after_last = 0, worst_stall = 0, first_stall = 0, worst_cpu_stall = 0, first_cpu_stall = 0;
    int complete = 0;
    // Burst 1 is the program's first search (discovery starting), the others searches again.
    for (int i = 0; i < bursts; ++i) {
        if (i > 0) document.table().clear_for_search(nw::SearchType::broadcast);
        discovery.pipeline().reset_timing();
        settle(100);
        last_tick = now_ns();
        worst_gap = 0;
        last_cpu = thread_cpu_ns();
        worst_cpu_gap = 0;
        if (i == 0) document.start_discovery(); // the endpoint, the workers and the first broadcast
        else discovery.send_requests();
        const std::int64_t all_rows = wait_for_rows(5000);
        const double from_first = (all_rows - discovery.pipeline().first_post_ns()) / 1e6;
        const double after_last = (all_rows - discovery.pipeline().last_post_ns()) / 1e6;
        const double stall = worst_gap / 1e6, cpu_stall = worst_cpu_gap / 1e6;
        std::printf("%5d  %4d  %29.2f  %28.2f  %16.2f  %20.2f\n", i + 1, model->rowCount(), from_first, after_last,
                    stall, cpu_stall);
        complete += model->rowCount() == expected;
        worst_after_last = std::max(worst_after_last, after_last);
        worst_stall = std::max(worst_stall, stall);
        worst_cpu_stall = std::max(worst_cpu_stall, cpu_stall);
        if (i == 0) {
            first_stall = stall;
            first_cpu_stall = cpu_stall;
        }
        settle(300);
    }
    settle(500);
    const long listed_kib = resident_kib();

    QProcess bare;
    bare.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare")});
    bare.waitForFinished(30000);
    const long bare_kib = QString::fromLatin1(bare.readAllStandardOutput()).trimmed().toLong();

    std::printf("bursts with all %d rows: %d of %d\n", expected, complete, bursts);
    std::printf("worst time from the last datagram to all rows: %.2f ms (goal <= 100)\n", worst_after_last);
    std::printf("longest event-loop stall: %.2f ms, first burst %.2f ms (goal <= 16, one frame)\n", worst_stall,
                first_stall);
    std::printf("longest event-loop stall in the window thread's CPU time: %.2f ms, first burst %.2f ms (goal <= 16; "
                "apart from waits for the processor on a busy machine)\n",
                worst_cpu_stall, first_cpu_stall);
    std::printf("resident memory: %ld KiB listed, %ld KiB bare main window, ratio %.2f (goal <= 1.5)\n", listed_kib,
                bare_kib, bare_kib > 0 ? double(listed_kib) / double(bare_kib) : 0.0);
    frame.close();
    return complete == bursts ? 0 : 1;
}
