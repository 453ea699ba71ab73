#include <chrono>
#include <memory>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

#include "TestDoubles/FakeClipboard.hpp"
#include "TestDoubles/FakeSingleShotTimer.hpp"
#include "Tolvo/Services/ClipboardService.hpp"

using tolvo::app::Clipboard;
using tolvo::app::ClipboardService;
using tolvo::app::SingleShotTimer;

namespace {

using tolvo::app::testing::FakeClipboard;
using tolvo::app::testing::FakeSingleShotTimer;

using namespace std::chrono_literals;

// The clipboard and the timer are the test's; the timer's clock is the service's clock since boot.
struct Fixture {
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    FakeSingleShotTimer* timer = new FakeSingleShotTimer;
    ClipboardService service{clipboard, std::unique_ptr<SingleShotTimer>(timer), timer->clock()};

    // The machine's time passes, awake or asleep.
    void elapse(std::chrono::nanoseconds time) { timer->elapse(time); }
};

} // namespace

TEST(ClipboardService, ASecretIsClearedAfterThirtySecondsWhenStillThere) {
    Fixture f;
    f.service.copySecretToClipboard("s3cr3t");
    EXPECT_EQ(f.clipboard->content, "s3cr3t");
    EXPECT_TRUE(f.clipboard->markedSecret);
    ASSERT_TRUE(f.timer->isActive());
    EXPECT_EQ(f.timer->delay, std::chrono::milliseconds(30'000));

    f.elapse(29s);
    EXPECT_EQ(f.clipboard->content, "s3cr3t");
    f.elapse(1s);
    EXPECT_EQ(f.clipboard->content, std::nullopt);
    EXPECT_FALSE(f.service.hasPendingClear());
}

TEST(ClipboardService, WhatWasCopiedElsewhereMeanwhileIsLeftAlone) {
    for (const std::optional<QString>& other :
         {std::optional<QString>("from another application"), std::optional<QString>("s3cr3t "), std::optional<QString>()}) {
        Fixture f;
        f.service.copySecretToClipboard("s3cr3t");
        if (other)
            f.clipboard->setText(*other, false);
        else
            f.clipboard->clear();
        f.elapse(30s);
        EXPECT_EQ(f.clipboard->content, other);
    }
}

TEST(ClipboardService, TheSameTextCopiedAgainElsewhereIsClearedAtTheFirstCopysMark) {
    Fixture f;
    f.service.copySecretToClipboard("s3cr3t");
    f.clipboard->setText("s3cr3t", false);
    f.elapse(30s);
    EXPECT_EQ(f.clipboard->content, std::nullopt);
}

TEST(ClipboardService, ALaterCopyCancelsTheEarlierClear) {
    Fixture f;
    f.service.copySecretToClipboard("first");
    f.service.copyToClipboard("plain");
    EXPECT_FALSE(f.timer->isActive());
    EXPECT_FALSE(f.service.hasPendingClear());
    EXPECT_FALSE(f.clipboard->markedSecret);
    EXPECT_EQ(f.clipboard->content, "plain");
    f.service.clearPendingSecret();
    EXPECT_EQ(f.clipboard->content, "plain") << "a plain copy is never cleared, at quit neither";

    f.service.copySecretToClipboard("second");
    f.service.copySecretToClipboard("third");
    f.clipboard->setText("second", false);
    f.elapse(30s);
    EXPECT_EQ(f.clipboard->content, "second") << "the clear belongs to the latest copy only";
}

TEST(ClipboardService, ClearClipboardEmptiesItAndCancelsThePendingClear) {
    Fixture f;
    f.service.copySecretToClipboard("s3cr3t");
    f.service.clearClipboard();
    EXPECT_EQ(f.clipboard->content, std::nullopt);
    EXPECT_FALSE(f.timer->isActive());
}

TEST(ClipboardService, APendingSecretIsClearedWhenTheApplicationQuits) {
    Fixture f;
    f.service.copySecretToClipboard("s3cr3t");
    // What QCoreApplication::quit() emits before the event loop ends.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_EQ(f.clipboard->content, std::nullopt);
    EXPECT_FALSE(f.timer->isActive());

    f.service.copySecretToClipboard("s3cr3t");
    f.clipboard->setText("copied later", false);
    f.service.clearPendingSecret();
    EXPECT_EQ(f.clipboard->content, "copied later");
}

TEST(ClipboardService, TheSystemClipboardCarriesTheSecretHintOnlyForSecrets) {
    QClipboard* system = QGuiApplication::clipboard();
    tolvo::app::copySecretToClipboard("s3cr3t");
    ASSERT_NE(system->mimeData(), nullptr);
    EXPECT_EQ(system->text(), "s3cr3t");
    EXPECT_EQ(system->mimeData()->data("x-kde-passwordManagerHint"), "secret");
    EXPECT_TRUE(ClipboardService::shared().hasPendingClear());

    tolvo::app::copyToClipboard("claude mcp add --scope user tolvo -- /usr/bin/tolvo-mcp");
    EXPECT_EQ(system->text(), "claude mcp add --scope user tolvo -- /usr/bin/tolvo-mcp");
    EXPECT_FALSE(system->mimeData()->hasFormat("x-kde-passwordManagerHint"));
    EXPECT_FALSE(ClipboardService::shared().hasPendingClear());

    tolvo::app::clearClipboard();
    EXPECT_TRUE(system->text().isEmpty());
}

// The clock since boot runs on while the machine sleeps; the clear is due 30 seconds after the copy on
// it, which may be the moment the machine wakes.
TEST(ClipboardService, AClearThatFellDueDuringASuspendHappensAtWake) {
    Fixture f;
    f.service.copySecretToClipboard("s3cr3t");
    f.elapse(12s);
    EXPECT_EQ(f.clipboard->content, "s3cr3t");
    // Asleep for ten minutes: the clock jumps, and the timer on it fires as the machine wakes.
    f.elapse(10min);
    EXPECT_EQ(f.clipboard->content, std::nullopt);
    EXPECT_FALSE(f.service.hasPendingClear());

    // A suspend that ends before the mark leaves the rest of the 30 seconds, not 30 more.
    f.service.copySecretToClipboard("again");
    f.elapse(5s);
    f.elapse(20s);
    EXPECT_EQ(f.clipboard->content, "again");
    f.elapse(5s);
    EXPECT_EQ(f.clipboard->content, std::nullopt);
}

// The clock decides, not the timer: a timer that wakes early is set again for what is left.
TEST(ClipboardService, ATimerThatWakesBeforeTheMarkIsSetForWhatIsLeft) {
    Fixture f;
    f.service.copySecretToClipboard("s3cr3t");
    f.timer->now += 20s;
    f.timer->wakeEarly();
    EXPECT_EQ(f.clipboard->content, "s3cr3t");
    EXPECT_TRUE(f.service.hasPendingClear());
    ASSERT_TRUE(f.timer->isActive());
    EXPECT_EQ(f.timer->delay, std::chrono::milliseconds(10'000));
    f.elapse(10s);
    EXPECT_EQ(f.clipboard->content, std::nullopt);
}
