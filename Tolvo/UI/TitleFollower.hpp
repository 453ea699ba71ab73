#pragma once

#include <optional>

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace tolvo::app {

class NavigationStack;
class Page;

// Keeps a window's title equal to the title of its stack's top page. While an override is set (a
// cover hides the content) the window shows the override instead, so nothing of the hidden page
// leaks through the title bar; clearing it brings the page's current title back.
class TitleFollower : public QObject {
    Q_OBJECT

public:
    // Lives as long as `window`, whose child it becomes.
    TitleFollower(NavigationStack* stack, QWidget* window);

    void setOverride(std::optional<QString> title);
    const std::optional<QString>& titleOverride() const { return override_; }
    // The top page's title, whatever the window shows.
    QString pageTitle() const;

private:
    void follow(Page* top);
    void apply();

    QWidget* window_;
    QPointer<Page> top_;
    QMetaObject::Connection titleConnection_;
    std::optional<QString> override_;
};

// Makes `window` follow its stack's top page title; the follower is a child of `window`.
TitleFollower* followTopPageTitle(NavigationStack* stack, QWidget* window);

} // namespace tolvo::app
