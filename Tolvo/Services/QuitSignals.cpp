/*
 * Installs one handler for the listed signals, which writes each signal number into a non-blocking
 * pipe. A QSocketNotifier on the pipe's read end calls readSignals on the GUI thread. readSignals
 * puts the earlier handlers back and emits quitRequested once for each number read.
 */
#include "Tolvo/Services/QuitSignals.hpp"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

#include <QSocketNotifier>

namespace tolvo::app {

namespace {

// Where the handler writes; only async-signal-safe calls may touch it there.
volatile sig_atomic_t signalPipe = -1;

void onSignal(int signal) {
    // The write can change errno under the interrupted code, so errno is restored afterwards.
    const int savedErrno = errno;
    const auto number = static_cast<unsigned char>(signal);
    // A full pipe already holds a request to quit: this one may be dropped.
    if (::write(signalPipe, &number, 1) < 0) {}
    errno = savedErrno;
}

} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    if (signalPipe != -1) throw std::logic_error("QuitSignals: one object at a time");
    // Non-blocking, so the handler's write never stalls and the loop in readSignals stops once the
    // pipe is empty.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("QuitSignals: no pipe");
    signalPipe = pipe_[1];
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::readSignals);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < handled.size(); ++i) ::sigaction(handled[i], &action, &previous_[i]);
    installed_ = true;
}

QuitSignals::~QuitSignals() {
    // The handlers go back first, so no signal can write to a pipe that is about to close.
    restoreHandlers();
    delete notifier_;
    signalPipe = -1;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void QuitSignals::restoreHandlers() {
    if (!installed_) return;
    installed_ = false;
    for (std::size_t i = 0; i < handled.size(); ++i) ::sigaction(handled[i], &previous_[i], nullptr);
}

void QuitSignals::readSignals() {
    unsigned char numbers[16];
    ssize_t count = 0;
    while ((count = ::read(pipe_[0], numbers, sizeof numbers)) > 0 || (count < 0 && errno == EINTR)) {
        if (count < 0) continue;
        restoreHandlers();
        for (ssize_t i = 0; i < count; ++i) emit quitRequested(numbers[i]);
    }
}

} // namespace tolvo::app
