#include "Tolvo/Shell/SyncIndicator.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "Tolvo/Services/MainThreadScheduler.hpp"
#include "Tolvo/UI/Accessibility.hpp"
#include "Tolvo/UI/ActivitySpinner.hpp"
#include "Tolvo/UI/CircularProgressView.hpp"
#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"
#include "Tolvo/UI/PlainText.hpp"

namespace tolvo::app {

namespace {

using Kind = SyncState::Kind;
using namespace std::chrono_literals;

const QColor green(0x34, 0xC7, 0x59);
const QColor red(0xFF, 0x3B, 0x30);

constexpr int topMargin = 8;
constexpr int expandedWidth = 280;

} // namespace

SyncIndicator::Look SyncIndicator::lookOf(Kind kind) {
    switch (kind) {
    case Kind::syncing: return {QStringLiteral("Syncing"), std::nullopt, Qt::white};
    case Kind::completed: return {QStringLiteral("Synced"), QStringLiteral("checkmark.icloud.fill"), green};
    case Kind::error: return {QStringLiteral("Sync Error"), QStringLiteral("exclamationmark.icloud"), red};
    case Kind::idle: return {QStringLiteral("Sync Ready"), QStringLiteral("checkmark.icloud"), green};
    case Kind::waitingForNetwork: return {QStringLiteral("No Connection"), std::nullopt, Qt::white};
    case Kind::waitingForAccount: return {QStringLiteral("Sign In Required"), std::nullopt, Qt::white};
    }
    return {};
}

SyncIndicator::SyncIndicator(QWidget* covered, int layer, std::shared_ptr<MainThreadScheduler> scheduler)
    : CoverOverlay(covered, layer, /*blocksInput=*/false), scheduler_(std::move(scheduler)) {
    setObjectName(QStringLiteral("syncIndicator"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

// The pill is made the first time it comes on screen: most windows never show it (never on Linux).
void SyncIndicator::buildPill() {
    pill_ = new QFrame(this);
    icon_ = plainLabel({}, pill_);
    spinner_ = new ActivitySpinner(11, Qt::white, pill_);
    texts_ = new QWidget(pill_);
    title_ = plainLabel({}, texts_);
    status_ = plainLabel({}, texts_);
    progress_ = new CircularProgressView(pill_);

    pill_->setObjectName(QStringLiteral("syncPill"));
    pill_->setCursor(Qt::PointingHandCursor);
    pill_->setStyleSheet(QStringLiteral("#syncPill { background: rgba(30, 30, 32, 225); border-radius: 14px; }"
                                        "#syncPill QLabel { color: white; }"));
    pill_->installEventFilter(this);
    icon_->setObjectName(QStringLiteral("syncPillIcon"));
    markDecorative(icon_);
    icon_->setAlignment(Qt::AlignCenter);
    title_->setObjectName(QStringLiteral("syncPillTitle"));
    title_->setFont(fontFor(TextStyle::Caption, FontDesign::Default, QFont::Bold));
    status_->setObjectName(QStringLiteral("syncPillStatus"));
    status_->setFont(fontFor(TextStyle::Caption2));
    status_->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 170);"));

    auto* textColumn = new QVBoxLayout(texts_);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(2);
    textColumn->addWidget(title_);
    textColumn->addWidget(status_);

    // The whole pill answers a click, whichever part is under the pointer.
    for (QWidget* part :
         {static_cast<QWidget*>(icon_), static_cast<QWidget*>(spinner_), texts_, static_cast<QWidget*>(progress_)})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);

    row_ = new QHBoxLayout(pill_);
    row_->addWidget(icon_);
    row_->addWidget(spinner_);
    row_->addWidget(texts_, 1);
    row_->addWidget(progress_);
}

void SyncIndicator::setSyncState(const SyncState& state) {
    const SyncState previous = state_;
    state_ = state;
    if (!hasState_) {
        hasState_ = true;
        // Shown at first only for work in progress; a finished state waits for its next change.
        if (state.isSyncing() || state.kind() == Kind::waitingForNetwork || state.kind() == Kind::waitingForAccount) {
            showView_ = true;
            isExpanded_ = true;
        }
        refresh();
        return;
    }
    stateChanged(previous, state);
    refresh();
}

void SyncIndicator::stateChanged(const SyncState& from, const SyncState& to) {
    switch (to.kind()) {
    case Kind::syncing:
    case Kind::error:
    case Kind::waitingForNetwork:
    case Kind::waitingForAccount:
        showView_ = true;
        isExpanded_ = true;
        break;
    case Kind::completed:
        showView_ = true;
        isExpanded_ = true;
        // Not cancelled by later changes: a step that falls due runs.
        after(1500ms, &SyncIndicator::setExpanded, false);
        after(3000ms, &SyncIndicator::setShowView, false);
        break;
    case Kind::idle:
        // After an error or a sign-in request the pill stays as it is, now reading "Sync Ready".
        if (from.kind() == Kind::error || from.kind() == Kind::waitingForAccount) break;
        isExpanded_ = false;
        after(500ms, &SyncIndicator::setShowView, false);
        break;
    }
}

void SyncIndicator::after(std::chrono::milliseconds delay, void (SyncIndicator::*step)(bool), bool value) {
    QPointer<SyncIndicator> self(this);
    scheduler_->schedule(delay, [self, step, value] {
        if (self) (self->*step)(value);
    });
}

void SyncIndicator::setExpanded(bool expanded) {
    isExpanded_ = expanded;
    refresh();
}

void SyncIndicator::setShowView(bool show) {
    showView_ = show;
    refresh();
}

void SyncIndicator::toggleExpanded() { setExpanded(!isExpanded_); }

void SyncIndicator::setCloudSyncAvailable(bool available) {
    available_ = available;
    refresh();
}

bool SyncIndicator::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pill_ && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && pill_->rect().contains(mouse->position().toPoint())) {
            toggleExpanded();
            return true;
        }
    }
    return CoverOverlay::eventFilter(watched, event);
}

void SyncIndicator::refresh() {
    const bool shown = showView_ && available_;
    if (pill_ == nullptr) {
        if (!shown) return;
        buildPill();
    }
    const Look look = lookOf(state_.kind());
    const bool expanded = isExpanded_;
    const int iconSize = expanded ? 24 : 16;
    const int symbolSize = expanded ? 16 : 12;

    row_->setSpacing(expanded ? 12 : 8);
    row_->setContentsMargins(expanded ? 16 : 10, expanded ? 12 : 8, expanded ? 16 : 10, expanded ? 12 : 8);
    icon_->setFixedSize(iconSize, iconSize);
    if (look.symbol)
        icon_->setPixmap(SymbolIcon::pixmap(*look.symbol, QSize(symbolSize, symbolSize), look.color, devicePixelRatioF()));
    icon_->setVisible(look.symbol.has_value());
    spinner_->setVisible(!look.symbol.has_value());

    title_->setText(look.title);
    status_->setText(state_.displayText());
    texts_->setVisible(expanded);
    progress_->setProgress(state_.progress());
    progress_->setVisible(expanded && state_.isSyncing() && state_.progress() > 0);

    if (expanded) {
        pill_->setFixedWidth(expandedWidth);
    } else {
        pill_->setMinimumWidth(0);
        pill_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    setVisible(shown);
    place();
}

void SyncIndicator::resizeEvent(QResizeEvent* event) {
    CoverOverlay::resizeEvent(event);
    place();
}

// At the top centre of the window's content, under its toolbar; only the pill takes clicks.
void SyncIndicator::place() {
    if (pill_ == nullptr) return;
    int top = topMargin;
    if (auto* window = qobject_cast<QMainWindow*>(parentWidget()); window != nullptr && window->centralWidget() != nullptr)
        top += window->centralWidget()->geometry().top();
    const QSize size = pill_->sizeHint().expandedTo(pill_->minimumSize());
    pill_->setGeometry((width() - size.width()) / 2, top, size.width(), size.height());
    setMask(pill_->geometry());
}

} // namespace tolvo::app
