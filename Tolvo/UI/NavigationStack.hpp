#pragma once

#include <functional>
#include <type_traits>
#include <vector>

#include <QHash>
#include <QList>
#include <QVariant>
#include <QWidget>

class QAction;
class QStackedWidget;

namespace tolvo::app {
struct GoneRecordNotice;
}

namespace tolvo::app {

class Page;

// The window's navigation: a root page with pages pushed over it, shown one at a time. Pages are
// usually pushed as route values: the owner registers one destination per route type, and a page
// opens a deeper screen by pushing a route, never by building the screen itself. The routes of the
// pushed pages, bottom to top, are the navigation path.
//
// The stack owns its pages. A removed page is hidden at once and deleted later, so a page may remove
// itself from inside one of its own slots.
class NavigationStack : public QWidget {
    Q_OBJECT

public:
    using PagePredicate = std::function<bool(const Page&)>;

    explicit NavigationStack(QWidget* parent = nullptr);
    ~NavigationStack() override;

    // Makes `page` the root, removing every page there was.
    void setRootPage(Page* page);

    Page* rootPage() const;
    Page* topPage() const;
    int depth() const { return static_cast<int>(pages_.size()); }
    QList<Page*> pages() const { return pages_; } // bottom (root) to top
    QVariantList routes() const;                  // routes of the pushed pages, bottom to top

    template <class Route>
    void registerDestination(std::function<Page*(const Route&)> makePage) {
        // The route is read in place: pushRouteValue() calls this only with a value of exactly this
        // type, and route types need no default constructor that way.
        registerDestinationValue(QMetaType::fromType<Route>(), [make = std::move(makePage)](const QVariant& route) {
            return make(*static_cast<const Route*>(route.constData()));
        });
    }

    // Builds the page of the route's registered destination, gives it the route and pushes it.
    // False when no destination is registered for the route's type or it built no page.
    template <class Route>
    bool pushRoute(const Route& route) {
        if constexpr (std::is_same_v<Route, QVariant>)
            return pushRouteValue(route);
        else
            return pushRouteValue(QVariant::fromValue(route));
    }

    void push(Page* page);

    // Removes the top page; false on the root page.
    bool pop();
    // Removes every page above `page`; false when `page` is not on this stack.
    bool popTo(Page* page);
    void popToRoot();
    // Removes `page` and every page above it, which were opened from it. For the root page nothing is
    // removed: the stack asks its owner to close instead (rootDismissRequested).
    bool dismiss(Page* page);
    // Removes every pushed page the predicate picks (never the root), keeping the others in order.
    // Returns how many pages it removed.
    int popPagesWhere(const PagePredicate& shouldPop);
    // Removes every pushed page whose record is gone (Page::isRecordGone).
    int popPagesWithGoneRecords();
    // What the pushed pages whose record is gone would tell (Page::goneRecordNotice), bottom to top;
    // asked before popPagesWithGoneRecords removes them.
    std::vector<GoneRecordNotice> goneRecordNotices() const;

    // "Back": pops the top page; enabled while a page is pushed.
    QAction* backAction() const { return backAction_; }

signals:
    void topPageChanged(tolvo::app::Page* page);
    void rootDismissRequested();

private:
    void registerDestinationValue(QMetaType routeType, std::function<Page*(const QVariant&)> makePage);
    bool pushRouteValue(const QVariant& route);
    void adopt(Page* page);
    void detach(Page* page);
    void removePages(const QList<Page*>& doomed);
    void topMayHaveChanged(Page* previousTop);
    void forget(Page* page);

    QStackedWidget* stacked_ = nullptr;
    QList<Page*> pages_;
    QHash<int, std::function<Page*(const QVariant&)>> destinations_;
    QAction* backAction_ = nullptr;
};

} // namespace tolvo::app
