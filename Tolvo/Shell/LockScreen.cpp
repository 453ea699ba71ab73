#include "Tolvo/Shell/LockScreen.hpp"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "Tolvo/BiometricAuthManager.hpp"
#include "Tolvo/SecuritySettings.hpp"
#include "Tolvo/Shell/ShellText.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"

namespace tolvo::app {

LockScreen::LockScreen(const AppServices& services, QWidget* covered, int layer)
    : CoverOverlay(covered, layer), services_(services), icon_(new QLabel(this)), unlock_(new QPushButton(this)),
      busy_(new QProgressBar(unlock_)) {
    setObjectName(QStringLiteral("lockScreen"));

    icon_->setObjectName(QStringLiteral("lockIcon"));
    icon_->setAlignment(Qt::AlignCenter);

    auto* title = new QLabel(shellText::lockedTitle, this);
    title->setObjectName(QStringLiteral("lockTitle"));
    title->setFont(systemFont(28, QFont::Bold, FontDesign::Rounded));
    title->setStyleSheet(QStringLiteral("color: white;"));
    title->setAlignment(Qt::AlignCenter);
    auto* message = new QLabel(shellText::lockedMessage, this);
    message->setObjectName(QStringLiteral("lockMessage"));
    message->setFont(systemFont(15));
    message->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 178);"));
    message->setAlignment(Qt::AlignCenter);

    unlock_->setObjectName(QStringLiteral("unlockButton"));
    unlock_->setFont(systemFont(17, QFont::DemiBold));
    unlock_->setFixedHeight(56);
    unlock_->setCursor(Qt::PointingHandCursor);
    unlock_->setStyleSheet(QStringLiteral("QPushButton#unlockButton { background: white; color: black; border: none; "
                                          "border-radius: 16px; padding: 0 16px; }"
                                          "QPushButton#unlockButton:disabled { background: rgba(255, 255, 255, 200); }"));
    connect(unlock_, &QPushButton::clicked, this, &LockScreen::authenticate);
    busy_->setObjectName(QStringLiteral("unlockProgress"));
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setFixedSize(120, 6);
    busy_->hide();

    auto* texts = new QVBoxLayout;
    texts->setSpacing(12);
    texts->addWidget(title);
    texts->addWidget(message);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 0, 32, 48);
    layout->setSpacing(48);
    layout->addStretch(1);
    layout->addWidget(icon_);
    layout->addLayout(texts);
    layout->addStretch(1);
    layout->addWidget(unlock_);

    connect(services_.authManager, &BiometricAuthManager::biometricTypeChanged, this, &LockScreen::refresh);
    refresh();
}

void LockScreen::refresh() {
    const auto type = services_.authManager->biometricType();
    const QString symbol = BiometricAuthManager::iconName(type);
    icon_->setPixmap(SymbolIcon::pixmap(symbol, QSize(80, 80), Qt::white, devicePixelRatioF()));
    unlock_->setIcon(isAuthenticating_ ? QIcon() : SymbolIcon::icon(symbol, Qt::black));
    unlock_->setText(isAuthenticating_ ? QString() : shellText::unlockWith(BiometricAuthManager::displayName(type)));
    busy_->move((unlock_->width() - busy_->width()) / 2, (unlock_->height() - busy_->height()) / 2);
    busy_->setVisible(isAuthenticating_);
}

void LockScreen::setAuthenticating(bool authenticating) {
    isAuthenticating_ = authenticating;
    unlock_->setEnabled(!authenticating);
    refresh();
}

void LockScreen::authenticate() {
    if (isAuthenticating_) return;
    setAuthenticating(true);
    services_.authManager->authenticate(
        BiometricAuthManager::unlockReason, [this](bool) { setAuthenticating(false); }, this);
}

void LockScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 242));
}

} // namespace tolvo::app
