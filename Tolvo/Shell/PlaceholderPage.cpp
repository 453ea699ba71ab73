#include "Tolvo/Shell/PlaceholderPage.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/Shell/ShellText.hpp"
#include "Tolvo/UI/TextStyle.hpp"

namespace tolvo::app {

PlaceholderPage::PlaceholderPage(const AppServices& services, QString screenName, const QString& title,
                                 const QString& subject, std::function<bool()> recordGone)
    : Page(services), screenName_(std::move(screenName)), recordGone_(std::move(recordGone)) {
    setObjectName(QStringLiteral("placeholderPage"));
    setTitle(title);

    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("placeholderTitle"));
    heading->setFont(fontFor(TextStyle::Title2, FontDesign::Default, QFont::Bold));
    heading->setAlignment(Qt::AlignCenter);
    auto* detail = new QLabel(subject.isEmpty() ? shellText::notBuiltYet : subject + QStringLiteral("\n") + shellText::notBuiltYet, this);
    detail->setObjectName(QStringLiteral("placeholderDetail"));
    detail->setAlignment(Qt::AlignCenter);
    detail->setWordWrap(true);
    setSecondaryTextColor(detail);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(8);
    layout->addStretch(1);
    layout->addWidget(heading);
    layout->addWidget(detail);
    layout->addStretch(1);
}

} // namespace tolvo::app
