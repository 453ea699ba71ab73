#include "Tolvo/UI/TitleFollower.hpp"

#include <QWidget>

#include "Tolvo/UI/NavigationStack.hpp"
#include "Tolvo/UI/Page.hpp"
#include "Tolvo/UI/PlainText.hpp"

namespace tolvo::app {

TitleFollower::TitleFollower(NavigationStack* stack, QWidget* window) : QObject(window), window_(window) {
    connect(stack, &NavigationStack::topPageChanged, this, &TitleFollower::follow);
    follow(stack->topPage());
}

void TitleFollower::follow(Page* top) {
    disconnect(titleConnection_);
    top_ = top;
    if (top != nullptr) titleConnection_ = connect(top, &Page::titleChanged, this, &TitleFollower::apply);
    apply();
}

void TitleFollower::setOverride(std::optional<QString> title) {
    override_ = std::move(title);
    apply();
}

QString TitleFollower::pageTitle() const { return top_ != nullptr ? top_->title() : QString(); }

void TitleFollower::apply() { window_->setWindowTitle(plainWindowTitle(override_ ? *override_ : pageTitle())); }

TitleFollower* followTopPageTitle(NavigationStack* stack, QWidget* window) { return new TitleFollower(stack, window); }

} // namespace tolvo::app
