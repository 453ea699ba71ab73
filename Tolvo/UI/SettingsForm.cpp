#include "Tolvo/UI/SettingsForm.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Tolvo/UI/Accessibility.hpp"
#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/Page.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"
#include "Tolvo/UI/UIText.hpp"
#include "Tolvo/UI/PlainText.hpp"

namespace tolvo::app {

QColor toneColor(Tone tone, const QPalette& palette) {
    switch (tone) {
    case Tone::primary: return palette.color(QPalette::WindowText);
    case Tone::secondary: return etherealSecondary(palette);
    case Tone::green: return QColor(0x24, 0x8a, 0x3d);
    case Tone::red: return QColor(0xd7, 0x00, 0x15);
    case Tone::orange: return QColor(0xc9, 0x34, 0x00);
    case Tone::blue: return QColor(0x00, 0x66, 0xcc);
    }
    return palette.color(QPalette::WindowText);
}

void setToneColor(QWidget* widget, Tone tone) {
    QPalette palette = widget->palette();
    const QColor color = toneColor(tone, QPalette());
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

FormSection::FormSection(const QString& header, const QString& footer, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    header_ = plainLabel(header.toUpper(), this);
    header_->setFont(fontFor(TextStyle::Footnote));
    header_->setAccessibleName(header);
    header_->setContentsMargins(12, 0, 12, 0);
    setSecondaryTextColor(header_);
    header_->setVisible(!header.isEmpty());
    layout->addWidget(header_);

    panel_ = new QFrame(this);
    panel_->setObjectName(QStringLiteral("formGroup"));
    panel_->setStyleSheet(QStringLiteral(
        "QFrame#formGroup { background-color: palette(base); border: 1px solid palette(midlight); border-radius: 8px; }"));
    rows_ = new QVBoxLayout(panel_);
    rows_->setContentsMargins(12, 4, 12, 4);
    rows_->setSpacing(0);
    layout->addWidget(panel_);

    footer_ = plainLabel(footer, this);
    footer_->setFont(fontFor(TextStyle::Footnote));
    footer_->setWordWrap(true);
    footer_->setContentsMargins(12, 0, 12, 0);
    footer_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setSecondaryTextColor(footer_);
    footer_->setVisible(!footer.isEmpty());
    layout->addWidget(footer_);
}

void FormSection::addRow(QWidget* row) {
    if (!rowWidgets_.isEmpty()) {
        auto* line = new QFrame(panel_);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setStyleSheet(QStringLiteral("color: palette(midlight);"));
        separators_.append(line);
        rows_->addWidget(line);
    } else {
        separators_.append(nullptr);
    }
    row->setParent(panel_);
    row->setContentsMargins(0, 6, 0, 6);
    rowWidgets_.append(row);
    rows_->addWidget(row);
}

void FormSection::setRowVisible(QWidget* row, bool visible) {
    row->setVisible(visible);
    updateSeparators();
}

void FormSection::updateSeparators() {
    // A line stands above a visible row only when a visible row comes before it.
    bool anyBefore = false;
    for (qsizetype i = 0; i < rowWidgets_.size(); ++i) {
        const bool shown = !rowWidgets_[i]->isHidden();
        if (separators_[i] != nullptr) separators_[i]->setVisible(shown && anyBefore);
        anyBefore = anyBefore || shown;
    }
}

void FormSection::setHeader(const QString& header) {
    header_->setText(header.toUpper());
    header_->setAccessibleName(header);
    header_->setVisible(!header.isEmpty());
}

void FormSection::setFooter(const QString& footer) {
    footer_->setText(footer);
    footer_->setVisible(!footer.isEmpty());
}

SettingsForm::SettingsForm(QWidget* parent) : QScrollArea(parent), content_(new QWidget) {
    setObjectName(QStringLiteral("settingsForm"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout_ = new QVBoxLayout(content_);
    layout_->setContentsMargins(16, 16, 16, 16);
    layout_->setSpacing(18);
    layout_->addStretch(1);
    setWidget(content_);
    nameAfterPageTitle(this);
}

SettingsForm* SettingsForm::fillingPage(QWidget* page) {
    auto* form = new SettingsForm(page);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
    return form;
}

FormSection* SettingsForm::addSection(const QString& header, const QString& footer) {
    auto* section = new FormSection(header, footer, content_);
    layout_->insertWidget(layout_->count() - 1, section);
    return section;
}

FormSection* SettingsForm::addNamedSection(const QString& name, const QString& header, const QString& footer) {
    FormSection* section = addSection(header, footer);
    section->setObjectName(name);
    section->headerLabel()->setObjectName(name + QStringLiteral("Header"));
    section->footerLabel()->setObjectName(name + QStringLiteral("Footer"));
    return section;
}

void SettingsForm::addWidget(QWidget* widget) {
    widget->setParent(content_);
    layout_->insertWidget(layout_->count() - 1, widget);
}

QLabel* formLabel(const QString& text, const QFont& font, const QString& name, QWidget* parent) {
    auto* label = plainLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setObjectName(name);
    return label;
}

void setSymbol(QLabel* label, const QString& symbol, int size, Tone tone) {
    const qreal ratio = label->devicePixelRatioF();
    label->setPixmap(SymbolIcon::pixmap(symbol, QSize(size, size), toneColor(tone, label->palette()), ratio));
    label->setProperty("symbol", symbol);
    label->setProperty("tone", static_cast<int>(tone));
}

QPushButton* formButton(const QString& symbol, const QString& title, const char* name, Tone tone, QWidget* parent) {
    auto* button = new QPushButton(uiText::literal(title), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(tone == Tone::primary ? SymbolIcon::icon(symbol) : SymbolIcon::icon(symbol, toneColor(tone, QPalette())));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 4px 0px; }"));
    if (tone != Tone::primary) setToneColor(button, tone);
    return button;
}

QLabel* symbolLabel(const QString& symbol, int size, Tone tone, QWidget* parent) {
    auto* label = plainLabel({}, parent);
    label->setAlignment(Qt::AlignCenter);
    setSymbol(label, symbol, size, tone);
    markDecorative(label);
    return label;
}

QWidget* informationRow(const QString& symbol, const QString& title, const QString& description, const QString& name,
                        QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    row->setAccessibleName(title);
    row->setAccessibleDescription(description);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* labelRow = new QHBoxLayout;
    labelRow->setSpacing(8);
    labelRow->addWidget(symbolLabel(symbol, 16, Tone::primary, row));
    labelRow->addWidget(formLabel(title, systemFont(15, QFont::Medium), name + QStringLiteral("Title"), row), 1);
    column->addLayout(labelRow);
    auto* detail = formLabel(description, systemFont(12), name + QStringLiteral("Detail"), row);
    setSecondaryTextColor(detail);
    column->addWidget(detail);
    return row;
}

QWidget* sheetHeading(const QString& symbol, const QString& title, const QString& subtitle, QWidget* parent) {
    auto* heading = new QWidget(parent);
    heading->setObjectName(QStringLiteral("sheetHeading"));
    auto* column = new QVBoxLayout(heading);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(12);
    column->addWidget(symbolLabel(symbol, 48, Tone::primary, heading));
    auto* titleLabel =
        formLabel(title, fontFor(TextStyle::Title2, FontDesign::Default, QFont::Bold), QStringLiteral("headingTitle"), heading);
    titleLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(titleLabel);
    auto* subtitleLabel = formLabel(subtitle, fontFor(TextStyle::Subheadline), QStringLiteral("headingSubtitle"), heading);
    subtitleLabel->setAlignment(Qt::AlignCenter);
    setSecondaryTextColor(subtitleLabel);
    column->addWidget(subtitleLabel);
    return heading;
}

} // namespace tolvo::app
