#include "Tolvo/Shell/MigrationOverlay.hpp"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

#include "Tolvo/Shell/ShellText.hpp"
#include "Tolvo/UI/TextStyle.hpp"
#include "Tolvo/UI/PlainText.hpp"

namespace tolvo::app {

MigrationOverlay::MigrationOverlay(QWidget* covered, int layer) : CoverOverlay(covered, layer) {
    setObjectName(QStringLiteral("migrationOverlay"));
    setAccessibleName(shellText::migratingTitle);
    setAccessibleDescription(shellText::migratingMessage);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("migrationPanel"));
    panel->setStyleSheet(QStringLiteral("#migrationPanel { background: rgba(40, 40, 40, 215); border-radius: 16px; }"
                                        "#migrationPanel QLabel { color: white; }"));
    auto* progress = new QProgressBar(panel);
    progress->setObjectName(QStringLiteral("migrationProgress"));
    progress->setRange(0, 0); // busy, no known end
    progress->setTextVisible(false);
    progress->setFixedWidth(180);
    auto* title = plainLabel(shellText::migratingTitle, panel);
    title->setObjectName(QStringLiteral("migrationTitle"));
    title->setFont(fontFor(TextStyle::Headline));
    title->setAlignment(Qt::AlignCenter);
    auto* message = plainLabel(shellText::migratingMessage, panel);
    message->setObjectName(QStringLiteral("migrationMessage"));
    message->setFont(fontFor(TextStyle::Caption));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 204);"));

    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(30, 30, 30, 30);
    panelLayout->setSpacing(20);
    panelLayout->addWidget(progress, 0, Qt::AlignHCenter);
    panelLayout->addWidget(title);
    panelLayout->addWidget(message);

    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(panel, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void MigrationOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 102));
}

} // namespace tolvo::app
