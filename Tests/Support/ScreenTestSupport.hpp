#pragma once

#include <memory>
#include <utility>

#include <QAction>
#include <QStringList>

#include "TestDoubles/ShellEnvironment.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Services/NavigationRoutes.hpp"
#include "Tolvo/Shell/RootWindow.hpp"
#include "Tolvo/Shell/StoreWatcher.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"
#include "Tolvo/UI/NavigationStack.hpp"
#include "Tolvo/UI/NavigationToolbar.hpp"
#include "Tolvo/UI/Page.hpp"

namespace tolvo::app::testing {

// An application over a private home whose background work waits for the test (so a test sees what
// happens before and after the keyring work), with the window's stack at hand.
class ScreenTest : public ::testing::Test {
protected:
    TolvoApplication& start() {
        auto configuration = environment.configuration();
        configuration.background = &background;
        environment.app = std::make_unique<TolvoApplication>(std::move(configuration));
        environment.watchTimer->setParent(environment.app.get());
        return *environment.app;
    }
    // A new application object over the same files (the background work stays).
    TolvoApplication& restart() {
        environment.app.reset();
        return start();
    }

    ModelContext& context() const { return environment.context(); }
    // What the store watcher's next tick does: merges what other programs committed.
    void mergeOtherProgramsChanges() const { environment.app->storeWatcher().poll(); }
    RootWindow& window() const { return environment.app->window(); }
    NavigationStack& stack() const { return *window().navigationStack(); }
    AlertPresenter& alerts() const { return environment.app->alerts(); }

    template <class PageType, class Route>
    PageType* open(const Route& route) {
        if (!stack().pushRoute(route)) return nullptr;
        return qobject_cast<PageType*>(stack().topPage());
    }

    // The window's toolbar as it reads: its title, then the texts of its items.
    QStringList toolbarTexts() const {
        QStringList texts{window().navigationToolbar()->titleText()};
        for (QAction* action : window().navigationToolbar()->actions())
            if (!action->text().isEmpty()) texts << action->text().replace("&&", "&");
        return texts;
    }

    ManualBackgroundWork background;
    ShellEnvironment environment;
};

} // namespace tolvo::app::testing
