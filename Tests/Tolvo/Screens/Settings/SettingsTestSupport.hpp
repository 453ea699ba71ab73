#pragma once

#include <memory>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <QSettings>
#include <gtest/gtest.h>

#include "TestDoubles/FakeAuthenticator.hpp"
#include "TestDoubles/ShellEnvironment.hpp"
#include "TemporaryFolder.hpp"
#include "TestDoubles/FakeSingleShotTimer.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Services/Lock/BiometricAuthManager.hpp"
#include "Tolvo/Services/ClipboardService.hpp"
#include "Tolvo/Services/Preferences.hpp"
#include "Tolvo/Screens/Settings/CopiedFlag.hpp"
#include "Tolvo/Services/Lock/SecuritySettings.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"
#include "Tolvo/UI/AppServices.hpp"
#include "Tolvo/UI/FileDialogPresenter.hpp"

namespace tolvo::app::testing {

// Timers the test fires by hand, in the order the screen made them.
class FakeTimers {
public:
    TimerFactory factory() {
        return [this] {
            auto timer = std::make_unique<FakeSingleShotTimer>();
            made_.push_back(timer.get());
            return timer;
        };
    }
    const std::vector<FakeSingleShotTimer*>& made() const { return made_; }
    // The one timer that is waiting, failing the test when none or several are.
    FakeSingleShotTimer* active() const {
        FakeSingleShotTimer* found = nullptr;
        for (auto* timer : made_)
            if (timer->isActive()) {
                EXPECT_EQ(found, nullptr) << "more than one timer waits";
                found = timer;
            }
        EXPECT_NE(found, nullptr) << "no timer waits";
        return found;
    }

private:
    std::vector<FakeSingleShotTimer*> made_;
};

// The services a settings sheet is given, over a private home: the preferences file, the lock
// services over a fake authenticator, the real clipboard (offscreen), alerts and file dialogs with
// their test seams, and background work that runs at once unless the test holds it.
struct SettingsEnvironment {
    explicit SettingsEnvironment(bool runWorkAtOnce = true)
        : preferences(PreferencesLocation::file(QString::fromStdString((home.path() / "Tolvo.conf").string()))),
          background(runWorkAtOnce), authManager(authenticator), securitySettings(preferences),
          clipboard(std::make_shared<SystemClipboard>(), std::make_unique<FakeSingleShotTimer>()) {
        QGuiApplication::clipboard()->clear();
    }

    AppServices services() {
        AppServices services;
        services.alerts = &alerts;
        services.fileDialogs = &fileDialogs;
        services.authManager = &authManager;
        services.securitySettings = &securitySettings;
        services.clipboard = &clipboard;
        services.preferences = &preferences;
        services.background = &background;
        return services;
    }

    static QString clipboardText() { return QGuiApplication::clipboard()->text(); }
    // What the preferences file holds for `key` (read anew, as another program would).
    QVariant storedPreference(const QString& key) const { return preferences.open()->value(key); }

    tolvo::testing::TemporaryHome home;
    PreferencesLocation preferences;
    AlertPresenter alerts;
    FileDialogPresenter fileDialogs;
    ManualBackgroundWork background;
    std::shared_ptr<tolvo::testing::FakeAuthenticator> authenticator = std::make_shared<tolvo::testing::FakeAuthenticator>();
    BiometricAuthManager authManager;
    SecuritySettings securitySettings;
    ClipboardService clipboard;
    FakeTimers timers;
};

} // namespace tolvo::app::testing
