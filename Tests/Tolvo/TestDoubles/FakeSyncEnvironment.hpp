#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

#include "Tolvo/Services/Sync/CloudAccount.hpp"
#include "Tolvo/Services/Sync/CloudDatabase.hpp"
#include "Tolvo/Services/Sync/CloudKitSyncService.hpp"
#include "Tolvo/Services/MainThreadScheduler.hpp"
#include "Tolvo/Services/Sync/NetworkMonitor.hpp"

namespace tolvo::testing {

// A clock that moves only when the test says so, with the delayed calls it has to run on the way.
class ManualScheduler final : public app::MainThreadScheduler {
public:
    Clock::time_point now() const override { return now_; }
    void schedule(std::chrono::milliseconds delay, std::function<void()> task) override {
        pending_.push_back({now_ + delay, nextSequence_++, std::move(task)});
    }

    // Moves the clock forward by `duration`, running every call that falls due on the way in time
    // order (scheduling order for equal times), each with the clock at its due time; calls
    // scheduled meanwhile run too when they fall due within the window.
    void advance(Clock::duration duration) {
        const auto target = now_ + duration;
        for (;;) {
            auto next = std::min_element(pending_.begin(), pending_.end(), [](const Pending& a, const Pending& b) {
                return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
            });
            if (next == pending_.end() || next->due > target) break;
            now_ = std::max(now_, next->due);
            auto task = std::move(next->task);
            pending_.erase(next);
            task();
        }
        now_ = target;
    }
    // Runs what is due now (zero-delay calls included) without moving the clock.
    void runDue() { advance(Clock::duration::zero()); }
    std::size_t pendingCount() const { return pending_.size(); }

private:
    struct Pending {
        Clock::time_point due;
        std::uint64_t sequence;
        std::function<void()> task;
    };
    Clock::time_point now_{std::chrono::hours(1000)};
    std::uint64_t nextSequence_ = 0;
    std::vector<Pending> pending_;
};

// Answers the diagnostics' requests from what the test put in; records every request.
class FakeCloudDatabase final : public app::CloudDatabase {
public:
    app::CloudZoneListing zones;
    // Answered in order; once used up, a request gets an empty last page.
    std::deque<app::CloudZoneChangesPage> pages;

    int zoneListings = 0;
    std::vector<std::pair<QString, std::optional<QByteArray>>> changeRequests; // zone, since

    void fetchAllRecordZones(std::function<void(app::CloudZoneListing)> answer) override {
        ++zoneListings;
        answer(zones);
    }
    void fetchRecordZoneChanges(const QString& zoneName, const std::optional<QByteArray>& since,
                                std::function<void(app::CloudZoneChangesPage)> answer) override {
        changeRequests.emplace_back(zoneName, since);
        if (pages.empty()) {
            answer({});
            return;
        }
        auto page = std::move(pages.front());
        pages.pop_front();
        answer(std::move(page));
    }
    int requestCount() const { return zoneListings + static_cast<int>(changeRequests.size()); }
};

// A cloud account the test signs in and out; setSignedIn() reports the change like the platform.
class FakeCloudAccount final : public app::CloudAccount {
public:
    bool signedIn = false;
    // What privateDatabase() answers; none stands for a platform without a cloud service.
    std::shared_ptr<FakeCloudDatabase> database;
    std::vector<QString> containersAsked;

    bool hasIdentity() const override { return signedIn; }
    void setIdentityChangeHandler(std::function<void()> handler) override { handler_ = std::move(handler); }
    std::shared_ptr<app::CloudDatabase> privateDatabase(const QString& containerIdentifier) override {
        containersAsked.push_back(containerIdentifier);
        return database;
    }

    void setSignedIn(bool value) {
        signedIn = value;
        if (handler_) handler_();
    }
    bool hasHandler() const { return static_cast<bool>(handler_); }

private:
    std::function<void()> handler_;
};

// A network path the test switches; report() delivers a path update like the platform.
class FakeNetworkMonitor final : public app::NetworkMonitor {
public:
    bool started = false;
    bool cancelled = false;

    void start(std::function<void(bool satisfied)> pathUpdate) override {
        started = true;
        cancelled = false;
        pathUpdate_ = std::move(pathUpdate);
    }
    void cancel() override {
        cancelled = true;
        pathUpdate_ = nullptr;
    }
    void report(bool satisfied) {
        if (pathUpdate_) pathUpdate_(satisfied);
    }

private:
    std::function<void(bool)> pathUpdate_;
};

// Everything a CloudKitSyncService needs, as fakes: signed in with a usable network and leave to ask
// the cloud database by default. Run scheduler->runDue() after creating the service to let its
// first account check happen.
struct FakeSyncEnvironment {
    std::shared_ptr<FakeCloudAccount> account = std::make_shared<FakeCloudAccount>();
    std::shared_ptr<FakeNetworkMonitor> network = std::make_shared<FakeNetworkMonitor>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    bool asksCloudDatabase = true;

    FakeSyncEnvironment() { account->signedIn = true; }

    app::CloudKitSyncService::Dependencies dependencies() {
        return {.account = account, .network = network, .scheduler = scheduler, .asksCloudDatabase = asksCloudDatabase};
    }
};

} // namespace tolvo::testing
