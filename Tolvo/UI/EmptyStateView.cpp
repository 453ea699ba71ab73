#include "Tolvo/UI/EmptyStateView.hpp"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Tolvo/UI/Accessibility.hpp"
#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"
#include "Tolvo/UI/PlainText.hpp"

namespace tolvo::app {

EmptyStateView::EmptyStateView(const QString& icon, const QString& title, const QString& description, const QString& actionTitle,
                               QWidget* parent)
    : QWidget(parent), title_(plainLabel(title, this)), description_(plainLabel(description, this)),
      action_(new QPushButton(actionTitle, this)) {
    setObjectName(QStringLiteral("emptyStateView"));

    auto* iconLabel = plainLabel({}, this);
    iconLabel->setObjectName(QStringLiteral("emptyStateIcon"));
    iconLabel->setPixmap(symbolOnDisc(icon, 64, 32, palette().color(QPalette::WindowText), palette(), devicePixelRatioF()));
    iconLabel->setAlignment(Qt::AlignCenter);
    markDecorative(iconLabel);

    title_->setObjectName(QStringLiteral("emptyStateTitle"));
    title_->setFont(fontFor(TextStyle::Title2));
    title_->setAlignment(Qt::AlignCenter);

    description_->setObjectName(QStringLiteral("emptyStateDescription"));
    description_->setFont(fontFor(TextStyle::Caption));
    description_->setAlignment(Qt::AlignCenter);
    description_->setWordWrap(true);
    setSecondaryTextColor(description_);

    action_->setObjectName(QStringLiteral("emptyStateAction"));
    action_->setDefault(true);
    action_->setMinimumHeight(32);
    connect(action_, &QPushButton::clicked, this, &EmptyStateView::actionTriggered);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title_);
    texts->addWidget(description_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(48, 48, 48, 48);
    layout->setSpacing(24);
    layout->addStretch(1);
    layout->addWidget(iconLabel, 0, Qt::AlignHCenter);
    layout->addLayout(texts);
    layout->addWidget(action_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

QString EmptyStateView::titleText() const { return title_->text(); }

QString EmptyStateView::descriptionText() const { return description_->text(); }

} // namespace tolvo::app
