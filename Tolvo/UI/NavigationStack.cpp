#include "Tolvo/UI/NavigationStack.hpp"

#include <QAction>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Tolvo/UI/Page.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/UIText.hpp"

namespace tolvo::app {

NavigationStack::NavigationStack(QWidget* parent) : QWidget(parent), stacked_(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("navigationStack"));
    qRegisterMetaType<tolvo::app::Page*>("tolvo::app::Page*");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stacked_);

    backAction_ = new QAction(SymbolIcon::icon(QStringLiteral("chevron.left")), uiText::back, this);
    backAction_->setObjectName(QStringLiteral("backAction"));
    backAction_->setShortcut(QKeySequence::Back);
    backAction_->setEnabled(false);
    connect(backAction_, &QAction::triggered, this, [this] { pop(); });
    addAction(backAction_);
}

NavigationStack::~NavigationStack() {
    // Pages are children of the stacked widget and die with it; only stop listening for them.
    for (Page* page : pages_) disconnect(page, nullptr, this, nullptr);
}

void NavigationStack::setRootPage(Page* page) {
    Page* previousTop = topPage();
    const QList<Page*> old = pages_;
    for (Page* each : old) {
        if (each == page) continue;
        detach(each);
        each->deleteLater();
    }
    if (page != nullptr && !pages_.contains(page)) adopt(page);
    topMayHaveChanged(previousTop);
}

Page* NavigationStack::rootPage() const { return pages_.isEmpty() ? nullptr : pages_.first(); }

Page* NavigationStack::topPage() const { return pages_.isEmpty() ? nullptr : pages_.last(); }

QVariantList NavigationStack::routes() const {
    QVariantList path;
    for (qsizetype i = 1; i < pages_.size(); ++i) path.append(pages_[i]->route());
    return path;
}

void NavigationStack::registerDestinationValue(QMetaType routeType, std::function<Page*(const QVariant&)> makePage) {
    destinations_.insert(routeType.id(), std::move(makePage));
}

bool NavigationStack::pushRouteValue(const QVariant& route) {
    const auto destination = destinations_.constFind(route.metaType().id());
    if (!route.isValid() || destination == destinations_.constEnd()) return false;
    Page* page = (*destination)(route);
    if (page == nullptr) return false;
    page->setRoute(route);
    push(page);
    return true;
}

void NavigationStack::push(Page* page) {
    if (page == nullptr || pages_.contains(page)) return;
    Page* previousTop = topPage();
    adopt(page);
    topMayHaveChanged(previousTop);
}

bool NavigationStack::pop() {
    if (pages_.size() < 2) return false;
    removePages({pages_.last()});
    return true;
}

bool NavigationStack::popTo(Page* page) {
    const auto index = pages_.indexOf(page);
    if (index < 0) return false;
    removePages(pages_.mid(index + 1));
    return true;
}

void NavigationStack::popToRoot() {
    if (!pages_.isEmpty()) popTo(pages_.first());
}

bool NavigationStack::dismiss(Page* page) {
    const auto index = pages_.indexOf(page);
    if (index < 0) return false;
    if (index == 0) {
        emit rootDismissRequested();
        return true;
    }
    removePages(pages_.mid(index));
    return true;
}

int NavigationStack::popPagesWhere(const PagePredicate& shouldPop) {
    QList<Page*> doomed;
    for (qsizetype i = 1; i < pages_.size(); ++i)
        if (shouldPop(*pages_[i])) doomed.append(pages_[i]);
    removePages(doomed);
    return static_cast<int>(doomed.size());
}

int NavigationStack::popPagesWithGoneRecords() {
    return popPagesWhere([](const Page& page) { return page.isRecordGone(); });
}

std::vector<GoneRecordNotice> NavigationStack::goneRecordNotices() const {
    std::vector<GoneRecordNotice> notices;
    for (qsizetype i = 1; i < pages_.size(); ++i)
        if (pages_[i]->isRecordGone())
            if (auto notice = pages_[i]->goneRecordNotice()) notices.push_back(std::move(*notice));
    return notices;
}

void NavigationStack::adopt(Page* page) {
    if (NavigationStack* other = page->stack_; other != nullptr && other != this) {
        Page* otherTop = other->topPage();
        other->detach(page);
        other->topMayHaveChanged(otherTop);
    }
    page->stack_ = this;
    pages_.append(page);
    stacked_->addWidget(page);
    // The pointer is taken now, while the page is alive: by the time `destroyed` arrives only its
    // QObject part is left, and turning that back into a Page would be undefined.
    connect(page, &QObject::destroyed, this, [this, page] { forget(page); });
}

void NavigationStack::detach(Page* page) {
    pages_.removeAll(page);
    stacked_->removeWidget(page);
    disconnect(page, nullptr, this, nullptr);
    page->stack_ = nullptr;
    page->hide();
}

void NavigationStack::removePages(const QList<Page*>& doomed) {
    if (doomed.isEmpty()) return;
    Page* previousTop = topPage();
    for (Page* page : doomed) {
        detach(page);
        page->deleteLater();
    }
    topMayHaveChanged(previousTop);
}

void NavigationStack::topMayHaveChanged(Page* previousTop) {
    Page* top = topPage();
    backAction_->setEnabled(pages_.size() > 1);
    if (top == previousTop) return;
    if (top != nullptr) {
        stacked_->setCurrentWidget(top);
        top->becameTop();
    }
    emit topPageChanged(top);
}

// A page deleted by someone else leaves the stack without being touched again: `page` is only
// compared, never dereferenced.
void NavigationStack::forget(Page* page) {
    Page* previousTop = topPage();
    const auto index = pages_.indexOf(page);
    if (index < 0) return;
    pages_.removeAt(index);
    topMayHaveChanged(previousTop == page ? nullptr : previousTop);
}

} // namespace tolvo::app
