/*
 * Drives start-up from opening the store to showing the application. The constructor fills in the
 * opening's background work and starts listening to the StoreOpening's state. start() asks it to
 * open, and every state change comes to openingChanged. That method shows a waiting window for any
 * state but opened, and on opened builds the application.
 */
#include "Tolvo/Shell/ApplicationLaunch.hpp"

#include <utility>

#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Shell/RootWindow.hpp"
#include "Tolvo/Shell/StoreOpeningWindow.hpp"

namespace tolvo::app {

ApplicationLaunch::ApplicationLaunch(TolvoApplication::Configuration configuration, StoreOpening::Dependencies opening,
                                     QObject* parent)
    : QObject(parent), configuration_(std::move(configuration)) {
    // The fallback order for background work is the caller's, then the configuration's, then a
    // thread pool owned here.
    if (opening.background == nullptr) opening.background = configuration_.background;
    if (opening.background == nullptr) {
        ownBackground_ = std::make_unique<ThreadPoolBackgroundWork>();
        opening.background = ownBackground_.get();
    }
    opening_ = std::make_unique<StoreOpening>(TolvoApplication::storeCandidatesOf(configuration_), std::move(opening));
    connect(opening_.get(), &StoreOpening::stateChanged, this, &ApplicationLaunch::openingChanged);
}

ApplicationLaunch::~ApplicationLaunch() {
    // The application goes before the opening window. The remaining members then go in reverse
    // order of declaration, so opening_ goes before ownBackground_.
    app_.reset();
    window_.reset();
}

void ApplicationLaunch::start() { opening_->open(); }

void ApplicationLaunch::openingChanged(StoreOpening::State state) {
    if (state != StoreOpening::State::opened) {
        // The waiting window is made once and shown again on each later non-opened state.
        if (!window_) {
            window_ = std::make_unique<StoreOpeningWindow>(*opening_);
            connect(window_.get(), &StoreOpeningWindow::quitRequested, this, &ApplicationLaunch::quitRequested);
        }
        window_->show();
        return;
    }
    // The configuration is moved into the application here, so it is used up after the first
    // build.
    app_ = std::make_unique<TolvoApplication>(std::move(configuration_), std::move(*opening_->takeStore()));
    app_->window().show();
    if (window_) {
        // Hidden only now that the application's window is up, so that no moment without a window
        // ends the application; deleted later, as its own "Try Again" may have got here.
        window_->hide();
        window_.release()->deleteLater();
    }
}

} // namespace tolvo::app
