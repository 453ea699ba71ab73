#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <QObject>

#include "Tolvo/Services/SingleShotTimer.hpp"

namespace tolvo::app {

// Makes the timers a screen needs; tests hand in fakes they fire by hand.
using TimerFactory = std::function<std::unique_ptr<SingleShotTimer>()>;
TimerFactory qtTimers();

// The check mark beside a copy button: shown for two seconds after a copy. A copy while the mark
// shows does not keep it longer: it goes two seconds after the copy that brought it.
class CopiedFlag : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds shownFor{2};

    explicit CopiedFlag(std::unique_ptr<SingleShotTimer> timer, QObject* parent = nullptr);

    bool isShown() const { return shown_; }
    void copied();

signals:
    void shownChanged(bool shown);

private:
    void setShown(bool shown);

    std::unique_ptr<SingleShotTimer> timer_;
    bool shown_ = false;
};

} // namespace tolvo::app
