#include "Tolvo/Screens/Export/ExportSection.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Tolvo/UI/Accessibility.hpp"
#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"
#include "Tolvo/UI/PlainText.hpp"

namespace tolvo::app {

ExportSection::ExportSection(const QString& header, QWidget* parent) : QWidget(parent) {
    header_ = plainLabel(header, this);
    header_->setFont(fontFor(TextStyle::Footnote, FontDesign::Default, QFont::DemiBold));
    setSecondaryTextColor(header_);
    header_->setVisible(!header.isEmpty());

    box_ = new QFrame(this);
    box_->setFrameShape(QFrame::StyledPanel);
    box_->setAutoFillBackground(true);
    box_->setBackgroundRole(QPalette::Base);
    rows_ = new QVBoxLayout(box_);
    rows_->setContentsMargins(12, 8, 12, 8);
    rows_->setSpacing(8);

    footer_ = new QWidget(this);
    footerIcon_ = plainLabel({}, footer_);
    markDecorative(footerIcon_);
    footerText_ = plainLabel({}, footer_);
    footerText_->setFont(fontFor(TextStyle::Footnote));
    footerText_->setWordWrap(true);
    setSecondaryTextColor(footerText_);
    auto* footerLayout = new QHBoxLayout(footer_);
    footerLayout->setContentsMargins(4, 0, 4, 0);
    footerLayout->setSpacing(6);
    footerLayout->addWidget(footerIcon_, 0, Qt::AlignTop);
    footerLayout->addWidget(footerText_, 1);
    footer_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(4, 0, 4, 0);
    headerRow->addWidget(header_);
    layout->addLayout(headerRow);
    layout->addWidget(box_);
    layout->addWidget(footer_);
}

void ExportSection::setFooter(const QString& text, const QString& symbol) {
    footerText_->setText(text);
    footerIcon_->setVisible(!symbol.isEmpty());
    if (!symbol.isEmpty())
        footerIcon_->setPixmap(SymbolIcon::pixmap(symbol, QSize(14, 14), etherealSecondary(palette()), devicePixelRatioF()));
    footer_->setVisible(!text.isEmpty());
}

} // namespace tolvo::app
