#include <QAction>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "QtPrinting.hpp"
#include "TestPages.hpp"
#include "Tolvo/UI/NavigationStack.hpp"

namespace tolvo::app {
namespace {

using testing::ItemRoute;
using testing::RecordingPage;

QStringList namesOf(const NavigationStack& stack) {
    QStringList names;
    for (Page* page : stack.pages()) names.append(page->objectName());
    return names;
}

// Pages are deleted later, as the event loop would after a user action.
void flushDeletions() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class NavigationStackTest : public ::testing::Test {
protected:
    NavigationStackTest() {
        root = new RecordingPage("root");
        stack.setRootPage(root);
    }

    RecordingPage* pushNew(const QString& name) {
        auto* page = new RecordingPage(name);
        stack.push(page);
        return page;
    }

    NavigationStack stack;
    RecordingPage* root;
};

TEST_F(NavigationStackTest, PushShowsTheNewTopAndPopReturnsToThePageBelow) {
    QSignalSpy topChanges(&stack, &NavigationStack::topPageChanged);
    RecordingPage* first = pushNew("first");
    QPointer<RecordingPage> second = pushNew("second");

    EXPECT_EQ(namesOf(stack), QStringList({"root", "first", "second"}));
    EXPECT_EQ(stack.topPage(), second);
    EXPECT_EQ(stack.rootPage(), root);
    EXPECT_TRUE(stack.backAction()->isEnabled());

    EXPECT_TRUE(stack.pop());
    EXPECT_EQ(stack.topPage(), first);
    EXPECT_TRUE(second->isHidden()) << "a removed page disappears at once";
    flushDeletions();
    EXPECT_TRUE(second.isNull()) << "the stack owns and deletes removed pages";

    EXPECT_EQ(first->shownFirst, 1);
    EXPECT_EQ(first->shownAgain, 1) << "revealing a page runs its shown-again hook";
    EXPECT_EQ(topChanges.count(), 3);
    EXPECT_EQ(topChanges.last().at(0).value<Page*>(), first);

    EXPECT_TRUE(stack.pop());
    EXPECT_FALSE(stack.pop()) << "the root page cannot be popped";
    EXPECT_EQ(stack.depth(), 1);
    EXPECT_FALSE(stack.backAction()->isEnabled());
    EXPECT_EQ(root->shownAgain, 1);
}

TEST_F(NavigationStackTest, BackActionPopsTheTopPage) {
    pushNew("first");
    stack.backAction()->trigger();
    EXPECT_EQ(stack.topPage(), root);
}

TEST_F(NavigationStackTest, PopToAndDismissFindPagesByIdentity) {
    RecordingPage* first = pushNew("first");
    RecordingPage* second = pushNew("second");
    pushNew("third");

    EXPECT_TRUE(stack.popTo(first));
    EXPECT_EQ(namesOf(stack), QStringList({"root", "first"}));

    RecordingPage* again = pushNew("again");
    pushNew("above");
    EXPECT_TRUE(stack.dismiss(again)) << "dismissing a page also removes what was opened from it";
    EXPECT_EQ(namesOf(stack), QStringList({"root", "first"}));

    EXPECT_FALSE(stack.popTo(second)) << "a page no longer on the stack is not found";
    stack.popToRoot();
    EXPECT_EQ(stack.depth(), 1);
}

TEST_F(NavigationStackTest, DismissOfTheRootAsksTheOwnerToClose) {
    QSignalSpy closeRequests(&stack, &NavigationStack::rootDismissRequested);
    pushNew("first");
    root->dismiss();
    EXPECT_EQ(closeRequests.count(), 1);
    EXPECT_EQ(stack.depth(), 2) << "nothing is removed for the root";

    stack.topPage()->dismiss();
    EXPECT_EQ(stack.depth(), 1);
    EXPECT_EQ(closeRequests.count(), 1);
}

TEST_F(NavigationStackTest, PopPagesWhereRemovesExactlyThePickedPagesButNeverTheRoot) {
    pushNew("project");
    RecordingPage* environment = pushNew("environment");
    pushNew("variable");
    root->recordGone = true;
    environment->recordGone = true;

    QSignalSpy topChanges(&stack, &NavigationStack::topPageChanged);
    EXPECT_EQ(stack.popPagesWithGoneRecords(), 1);
    EXPECT_EQ(namesOf(stack), QStringList({"root", "project", "variable"}));
    EXPECT_EQ(topChanges.count(), 0) << "the top page did not change";

    EXPECT_EQ(stack.popPagesWhere([](const Page& page) { return page.objectName() != "project"; }), 1);
    EXPECT_EQ(namesOf(stack), QStringList({"root", "project"}));
    EXPECT_EQ(topChanges.count(), 1);
    EXPECT_EQ(static_cast<RecordingPage*>(stack.topPage())->shownAgain, 1);

    EXPECT_EQ(stack.popPagesWhere([](const Page&) { return false; }), 0);
}

TEST_F(NavigationStackTest, RoutesBuildPagesThroughTheirRegisteredDestinationAndFormThePath) {
    QList<ItemRoute> built;
    stack.registerDestination<ItemRoute>([&built](const ItemRoute& route) {
        built.append(route);
        return new RecordingPage("item " + route.itemId);
    });

    EXPECT_TRUE(stack.pushRoute(ItemRoute{"A"}));
    pushNew("plain");
    EXPECT_TRUE(stack.pushRoute(QVariant::fromValue(ItemRoute{"B"})));
    EXPECT_FALSE(stack.pushRoute(QStringLiteral("no destination for this type")));
    EXPECT_FALSE(stack.pushRoute(QVariant()));

    EXPECT_EQ(built.size(), 2);
    EXPECT_EQ(namesOf(stack), QStringList({"root", "item A", "plain", "item B"}));
    const QVariantList path = stack.routes();
    ASSERT_EQ(path.size(), 3);
    EXPECT_EQ(path[0], QVariant::fromValue(ItemRoute{"A"}));
    EXPECT_FALSE(path[1].isValid()) << "a page pushed directly has no route";
    EXPECT_EQ(path[2].value<ItemRoute>().itemId, "B");
    EXPECT_NE(path[0], path[2]);

    // Pages found by their route, e.g. every page showing item A.
    EXPECT_EQ(stack.popPagesWhere([](const Page& page) { return page.route() == QVariant::fromValue(ItemRoute{"A"}); }), 1);
    EXPECT_EQ(namesOf(stack), QStringList({"root", "plain", "item B"}));
}

// A route made only by its factories, like the application's routes.
class MadeRoute {
public:
    static MadeRoute named(QString name) { return MadeRoute(std::move(name)); }
    const QString& name() const { return name_; }
    bool operator==(const MadeRoute&) const = default;

private:
    explicit MadeRoute(QString name) : name_(std::move(name)) {}
    QString name_;
};

TEST_F(NavigationStackTest, RouteTypesNeedNoDefaultConstructor) {
    stack.registerDestination<MadeRoute>([](const MadeRoute& route) { return new RecordingPage(route.name()); });
    EXPECT_TRUE(stack.pushRoute(MadeRoute::named("made")));
    EXPECT_EQ(namesOf(stack), QStringList({"root", "made"}));
    EXPECT_EQ(stack.topPage()->route(), QVariant::fromValue(MadeRoute::named("made")));
}

TEST_F(NavigationStackTest, APageDeletedFromOutsideLeavesTheStack) {
    RecordingPage* first = pushNew("first");
    RecordingPage* second = pushNew("second");
    delete second;
    EXPECT_EQ(stack.topPage(), first);
    EXPECT_EQ(first->shownAgain, 1);
    EXPECT_TRUE(stack.backAction()->isEnabled());
}

TEST_F(NavigationStackTest, SettingANewRootReplacesEveryPage) {
    QPointer<RecordingPage> first = pushNew("first");
    auto* newRoot = new RecordingPage("new root");
    stack.setRootPage(newRoot);
    flushDeletions();
    EXPECT_EQ(namesOf(stack), QStringList({"new root"}));
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(newRoot->shownFirst, 1);
    EXPECT_EQ(newRoot->navigationStack(), &stack);
}

} // namespace
} // namespace tolvo::app
