#include "Tolvo/Shell/StoreOpeningWindow.hpp"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "Tolvo/Shell/ShellText.hpp"
#include "Tolvo/Shell/StoreOpening.hpp"
#include "Tolvo/UI/DialogPlacement.hpp"
#include "Tolvo/UI/PlainText.hpp"
#include "Tolvo/UI/TextStyle.hpp"

namespace tolvo::app {

namespace {
// Wide enough for the title bar's "Tolvo Cannot Open Its Data — Tolvo" and a reason over a few lines.
constexpr int textWidth = 420;
} // namespace

StoreOpeningWindow::StoreOpeningWindow(StoreOpening& opening, QWidget* parent)
    : QDialog(parent), opening_(opening), title_(plainLabel({}, this)), message_(plainLabel({}, this)),
      progress_(new QProgressBar(this)), tryAgain_(new QPushButton(shellText::tryAgain, this)),
      quit_(new QPushButton(shellText::storeQuit, this)) {
    setObjectName(QStringLiteral("storeOpeningWindow"));
    title_->setObjectName(QStringLiteral("storeOpeningTitle"));
    title_->setFont(fontFor(TextStyle::Headline));
    title_->setWordWrap(true);
    message_->setObjectName(QStringLiteral("storeOpeningMessage"));
    message_->setWordWrap(true);
    // The reason names the store's file: the user may want to copy its path.
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    title_->setFixedWidth(textWidth);
    message_->setFixedWidth(textWidth);
    progress_->setObjectName(QStringLiteral("storeOpeningProgress"));
    progress_->setRange(0, 0); // no known end: it lasts as long as the other program
    progress_->setTextVisible(false);
    progress_->setAccessibleName(shellText::storeWaitingProgress);
    tryAgain_->setObjectName(QStringLiteral("storeOpeningTryAgain"));
    quit_->setObjectName(QStringLiteral("storeOpeningQuit"));
    quit_->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(quit_);
    buttons->addWidget(tryAgain_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(title_);
    layout->addWidget(message_);
    layout->addWidget(progress_);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(tryAgain_, &QPushButton::clicked, this, [this] { opening_.open(); });
    connect(quit_, &QPushButton::clicked, this, &StoreOpeningWindow::quitRequested);
    connect(&opening_, &StoreOpening::stateChanged, this, &StoreOpeningWindow::showState);
    showState();
}

void StoreOpeningWindow::reject() {
    emit quitRequested();
    QDialog::reject();
}

void StoreOpeningWindow::showState() {
    const bool failed = opening_.state() == StoreOpening::State::failed;
    const QString title = failed ? shellText::storeOpenFailedTitle : shellText::storeWaitingTitle;
    const QString message = !failed             ? shellText::storeWaitingMessage
                            : opening_.isBusy() ? opening_.failure() + QStringLiteral("\n\n") + shellText::storeStillBusy
                                                : opening_.failure();
    setWindowTitle(plainWindowTitle(title));
    setAccessibleName(title);
    setAccessibleDescription(message);
    title_->setText(title);
    message_->setText(message);
    progress_->setVisible(!failed);
    tryAgain_->setVisible(failed);
    tryAgain_->setDefault(failed);
    tryAgain_->setAutoDefault(failed);
    if (failed)
        tryAgain_->setFocus();
    else
        quit_->setFocus();
    // The size follows the texts; keep the window centred once it has taken it.
    if (isVisible()) QTimer::singleShot(0, this, &StoreOpeningWindow::centreOnScreen);
}

void StoreOpeningWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    centreOnScreen();
}

void StoreOpeningWindow::centreOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    adjustSize();
    const QRect available = screen->availableGeometry();
    move(DialogPlacement::centredPosition(frameGeometry().size(), available, available));
}

} // namespace tolvo::app
