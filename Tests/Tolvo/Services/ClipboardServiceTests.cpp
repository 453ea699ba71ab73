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
using FakeTimer = tolvo::app::testing::FakeSingleShotTimer;

struct Fixture {
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    FakeTimer* timer = new FakeTimer;
    ClipboardService service{clipboard, std::unique_ptr<SingleShotTimer>(timer)};
};

} // namespace

TEST(ClipboardService, ASecretIsClearedAfterThirtySecondsWhenStillThere) {
    Fixture f;
    f.service.copySecretToClipboard("s3cr3t");
    EXPECT_EQ(f.clipboard->content, "s3cr3t");
    EXPECT_TRUE(f.clipboard->markedSecret);
    ASSERT_TRUE(f.timer->isActive());
    EXPECT_EQ(f.timer->delay, std::chrono::milliseconds(30'000));

    f.timer->fire();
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
        f.timer->fire();
        EXPECT_EQ(f.clipboard->content, other);
    }
}

TEST(ClipboardService, TheSameTextCopiedAgainElsewhereIsClearedAtTheFirstCopysMark) {
    Fixture f;
    f.service.copySecretToClipboard("s3cr3t");
    f.clipboard->setText("s3cr3t", false);
    f.timer->fire();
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
    f.timer->fire();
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
