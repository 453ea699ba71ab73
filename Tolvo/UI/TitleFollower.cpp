#include "Tolvo/UI/TitleFollower.hpp"

#include <QPointer>
#include <QWidget>

#include "Tolvo/UI/NavigationStack.hpp"
#include "Tolvo/UI/Page.hpp"

namespace tolvo::app {

void followTopPageTitle(NavigationStack* stack, QWidget* window) {
    auto titleConnection = std::make_shared<QMetaObject::Connection>();
    const auto follow = [window, titleConnection](Page* top) {
        QObject::disconnect(*titleConnection);
        window->setWindowTitle(top != nullptr ? top->title() : QString());
        if (top != nullptr) *titleConnection = QObject::connect(top, &Page::titleChanged, window, &QWidget::setWindowTitle);
    };
    QObject::connect(stack, &NavigationStack::topPageChanged, window, follow);
    follow(stack->topPage());
}

} // namespace tolvo::app
