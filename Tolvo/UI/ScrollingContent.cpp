#include "Tolvo/UI/ScrollingContent.hpp"

#include <QScrollArea>
#include <QVBoxLayout>

#include "Tolvo/UI/Page.hpp"

namespace tolvo::app {

QScrollArea* scrollingContent(QWidget* content, const QString& name, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    nameAfterPageTitle(scroll);
    return scroll;
}

QScrollArea* fillWithScrollingContent(QWidget* page, QWidget* content, const QString& name) {
    QScrollArea* scroll = scrollingContent(content, name, page);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    return scroll;
}

} // namespace tolvo::app
