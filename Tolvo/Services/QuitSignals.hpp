#pragma once

#include <array>
#include <csignal>

#include <QObject>

class QSocketNotifier;

namespace tolvo::app {

// Turns SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C in a terminal) into a request to quit,
// told on the GUI thread, so that the application ends as its own Quit ends it: files handed to other
// applications wiped, the clipboard cleared, the store closed. The handler only writes the signal's
// number into a pipe that the event loop watches. Once one has arrived, the next of them has its
// default effect again (a second Ctrl+C ends a quit that hangs). One object at a time; the handlers
// that were there before come back when it goes.
class QuitSignals : public QObject {
    Q_OBJECT

public:
    static constexpr std::array<int, 3> handled = {SIGTERM, SIGINT, SIGHUP};

    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

signals:
    // One of the handled signals arrived.
    void quitRequested(int signal);

private:
    void readSignals();
    void restoreHandlers();

    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    std::array<struct sigaction, handled.size()> previous_{};
    bool installed_ = false;
};

} // namespace tolvo::app
