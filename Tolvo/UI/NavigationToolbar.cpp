#include "Tolvo/UI/NavigationToolbar.hpp"

#include <algorithm>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QWidgetAction>

#include "Tolvo/UI/MenuButtonAccess.hpp"
#include "Tolvo/UI/NavigationStack.hpp"
#include "Tolvo/UI/Page.hpp"
#include "Tolvo/UI/TextStyle.hpp"
#include "Tolvo/UI/PlainText.hpp"
#include "Tolvo/UI/UIText.hpp"

namespace tolvo::app {

namespace {

// The page's title, ending in "…" where the toolbar is too narrow for it. Without this a long title
// (a project's name) would push the page's actions into the toolbar's overflow menu; the title gives
// way instead. Its text stays whole, for `text()` and screen readers.
class ElidingTitle : public QLabel {
public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override {
        const QMargins margins = contentsMargins();
        return {fontMetrics().horizontalAdvance(QStringLiteral("W…")) + margins.left() + margins.right(),
                QLabel::minimumSizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        const QRect room = contentsRect();
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
    }
};

} // namespace

NavigationToolbar::NavigationToolbar(NavigationStack* stack, QWidget* parent) : QToolBar(parent), stack_(stack) {
    setObjectName(QStringLiteral("navigationToolbar"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggleViewAction()->setVisible(false);
    // The button Qt shows when the items do not fit has neither text nor name of its own.
    if (auto* overflow = findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
        overflow->setAccessibleName(uiText::moreItems);
        overflow->setToolTip(uiText::moreItems);
    }

    // Our own widget actions: the toolbar keeps them across rebuilds instead of deleting them.
    title_ = new ElidingTitle(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    title_->setObjectName(QStringLiteral("navigationTitle"));
    title_->setFont(fontFor(TextStyle::Headline));
    title_->setContentsMargins(8, 0, 8, 0);
    titleAction_ = new QWidgetAction(this);
    titleAction_->setDefaultWidget(title_);

    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    spacerAction_ = new QWidgetAction(this);
    spacerAction_->setDefaultWidget(spacer);

    connect(stack_, &NavigationStack::topPageChanged, this, &NavigationToolbar::follow);
    follow(stack_->topPage());
}

QString NavigationToolbar::titleText() const { return title_->text(); }

void NavigationToolbar::follow(Page* top) {
    if (followed_ != nullptr) disconnect(followed_, nullptr, this, nullptr);
    followed_ = top;
    if (top != nullptr) {
        connect(top, &Page::toolbarItemsChanged, this, &NavigationToolbar::rebuild);
        connect(top, &Page::titleChanged, title_, &QLabel::setText);
    }
    rebuild();
}

// Qt leaves toolbar buttons out of the Tab order; here every item is reachable by keyboard. Readers
// get the button's text, which Qt keeps equal to the action's ("Import 5" after a paste, "Export &
// Share" with its ampersand): a name set here would stay as the action read when the page came up.
void NavigationToolbar::reachable(QToolButton* button, const QAction* action) {
    button->setFocusPolicy(Qt::TabFocus);
    button->setObjectName(action->objectName().isEmpty() ? QString() : action->objectName() + QStringLiteral("Button"));
}

void NavigationToolbar::rebuild() {
    for (QAction* action : actions()) removeAction(action);

    const auto addItems = [this](ToolbarPlacement placement) {
        if (followed_ == nullptr) return;
        for (const ToolbarItem& item : followed_->toolbarItems()) {
            if (item.placement != placement) continue;
            addAction(item.action);
            auto* button = qobject_cast<QToolButton*>(widgetForAction(item.action));
            if (button == nullptr) continue;
            if (item.action->menu() != nullptr) {
                button->setPopupMode(QToolButton::InstantPopup);
                MenuButtonAccess::install(button);
            }
            reachable(button, item.action);
        }
    };

    // A page with its own way out on the left (an editor's Cancel, a sheet's Done) shows that alone:
    // "Back" beside "Cancel" would offer the same thing twice. Its shortcut still works.
    const auto hasCancellation = [this] {
        if (followed_ == nullptr) return false;
        const auto& items = followed_->toolbarItems();
        return std::any_of(items.begin(), items.end(),
                           [](const ToolbarItem& item) { return item.placement == ToolbarPlacement::Cancellation; });
    };
    if (stack_->depth() > 1 && !hasCancellation()) {
        addAction(stack_->backAction());
        if (auto* button = qobject_cast<QToolButton*>(widgetForAction(stack_->backAction())))
            reachable(button, stack_->backAction());
    }
    addItems(ToolbarPlacement::Cancellation);
    title_->setText(followed_ != nullptr ? followed_->title() : QString());
    addAction(titleAction_);
    addAction(spacerAction_);
    addItems(ToolbarPlacement::Secondary);
    addItems(ToolbarPlacement::Primary);
    addItems(ToolbarPlacement::Confirmation);
}

} // namespace tolvo::app
