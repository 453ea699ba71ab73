#pragma once

#include <memory>

#include <QObject>

#include "Tolvo/Shell/StoreOpening.hpp"
#include "Tolvo/Shell/TolvoApplication.hpp"

namespace tolvo::app {

class BackgroundWork;
class StoreOpeningWindow;

// How the application starts: it opens the store without the GUI thread ever waiting for another
// program (StoreOpening), shows the StoreOpeningWindow while another program keeps the store from
// opening or when it cannot be opened, and once the store is open builds the application over it and
// shows its window. What follows (the lock screen, the migration overlay, the start-up steps) starts
// from the window's first show, as it does for an application built directly.
class ApplicationLaunch : public QObject {
    Q_OBJECT

public:
    // `opening`'s background work, when none is given, is the configuration's, or a thread pool.
    explicit ApplicationLaunch(TolvoApplication::Configuration configuration, StoreOpening::Dependencies opening = {},
                               QObject* parent = nullptr);
    ~ApplicationLaunch() override;

    // Tries to open the store at once; the application is built before this returns when it opens.
    void start();

    // None until the store opened.
    TolvoApplication* application() const { return app_.get(); }
    StoreOpening& opening() const { return *opening_; }
    // None while nothing kept the store from opening, and once the application is built.
    StoreOpeningWindow* openingWindow() const { return window_.get(); }

signals:
    // The user chose to quit before the application was built.
    void quitRequested();

private:
    void openingChanged(StoreOpening::State state);

    TolvoApplication::Configuration configuration_;
    std::unique_ptr<BackgroundWork> ownBackground_;
    std::unique_ptr<StoreOpening> opening_;
    std::unique_ptr<StoreOpeningWindow> window_;
    std::unique_ptr<TolvoApplication> app_;
};

} // namespace tolvo::app
