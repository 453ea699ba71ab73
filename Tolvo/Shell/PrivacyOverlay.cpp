#include "Tolvo/Shell/PrivacyOverlay.hpp"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Tolvo/Shell/ShellText.hpp"
#include "Tolvo/UI/Accessibility.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"
#include "Tolvo/UI/PlainText.hpp"

namespace tolvo::app {

PrivacyOverlay::PrivacyOverlay(QWidget* covered, int layer) : CoverOverlay(covered, layer) {
    setObjectName(QStringLiteral("privacyOverlay"));
    setAccessibleName(shellText::applicationName);
    auto* icon = plainLabel({}, this);
    icon->setPixmap(SymbolIcon::pixmap(QStringLiteral("lock.shield.fill"), QSize(60, 60), Qt::white, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    markDecorative(icon);
    auto* name = plainLabel(shellText::applicationName, this);
    name->setObjectName(QStringLiteral("privacyTitle"));
    name->setFont(fontFor(TextStyle::LargeTitle, FontDesign::Default, QFont::Bold));
    name->setStyleSheet(QStringLiteral("color: white;"));
    name->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->addStretch(1);
    layout->addWidget(icon);
    layout->addWidget(name);
    layout->addStretch(1);
}

void PrivacyOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

} // namespace tolvo::app
