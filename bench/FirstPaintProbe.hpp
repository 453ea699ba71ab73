#pragma once

// What the start probes (AppStartProbe, BareWindowProbe) share: it writes "painted <ms>" on stdout
// once the first paint of a widget of the window has been flushed (<ms>: the CPU time the process
// spent so far, all its threads), then, after `settle` milliseconds more (the start-up steps' time),
// "rss <kB>" (VmRSS), and quits. AppScaleBenchmark times the start of the process to the first line
// from outside.
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace tolvo::bench {

inline long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

class FirstPaint : public QObject {
public:
    FirstPaint(QWidget& window, int settleMilliseconds) : window_(window), settle_(settleMilliseconds) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!painted_ && event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget != nullptr && widget->window() == &window_) {
                painted_ = true;
                // The paint pass in progress ends before a zero timer fires.
                QTimer::singleShot(0, [this] {
                    timespec cpu{};
                    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
                    std::printf("painted %.3f\n", static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6);
                    std::fflush(stdout);
                    QTimer::singleShot(settle_, [] {
                        std::printf("rss %ld\n", residentKilobytes());
                        std::fflush(stdout);
                        QCoreApplication::quit();
                    });
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& window_;
    int settle_;
    bool painted_ = false;
};

// The settle time given as the first argument, 1500 ms when none.
inline int settleArgument(int argc, char** argv) { return argc > 1 ? std::atoi(argv[1]) : 1500; }

} // namespace tolvo::bench
