#include "Tolvo/Screens/Settings/HelpSheet.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>

#include "Tolvo/Screens/Settings/HelpViewModel.hpp"
#include "Tolvo/UI/SettingsForm.hpp"
#include "Tolvo/Screens/Settings/SettingsText.hpp"
#include "Tolvo/UI/Accessibility.hpp"
#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"
#include "Tolvo/UI/UIText.hpp"
#include "Tolvo/UI/PlainText.hpp"

namespace tolvo::app {

namespace {

const QString helpTitle = QStringLiteral("Help & CLI Docs");
const QString headingTitle = QStringLiteral("Tolvo CLI");
const QString headingSubtitle = QStringLiteral("Manage environment variables from the command line");

QString itemName(const char* prefix, HelpSection section, int index) {
    return QString::fromLatin1(prefix) + helpContent::key(section) + QLatin1Char('_') + QString::number(index);
}

// While the check mark shows, the button's name says "Copied": the focus stays on it after the press,
// so a reader hears the confirmation.
void showCopyState(QToolButton* button, const HelpItem& item, bool copied) {
    button->setIcon(copied ? SymbolIcon::icon(QStringLiteral("checkmark"), toneColor(Tone::green, QPalette()))
                           : SymbolIcon::icon(QStringLiteral("doc.on.doc"), toneColor(Tone::secondary, QPalette())));
    button->setProperty("symbol", copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"));
    button->setAccessibleName(copied ? settingsText::copied : QStringLiteral("Copy ") + item.title);
}

} // namespace

HelpSheet::HelpSheet(const AppServices& services, TimerFactory timers, QWidget* parent)
    : Page(services, parent), model_(new HelpViewModel(services.clipboard, std::move(timers), this)) {
    setObjectName(QStringLiteral("HelpView"));
    setTitle(helpTitle);

    auto* form = SettingsForm::fillingPage(this);
    form->addWidget(sheetHeading(QStringLiteral("terminal.fill"), headingTitle, headingSubtitle, nullptr));

    for (const HelpSection section : helpContent::allSections()) {
        FormSection* group = form->addSection();
        auto* body = new QWidget;
        auto* bodyLayout = new QVBoxLayout(body);
        bodyLayout->setContentsMargins(0, 0, 0, 0);
        bodyLayout->setSpacing(0);

        auto* toggle = new QToolButton(body);
        toggle->setObjectName(QStringLiteral("helpSection_") + helpContent::key(section));
        toggle->setText(uiText::literal(helpContent::title(section)));
        toggle->setIcon(SymbolIcon::icon(helpContent::icon(section)));
        toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toggle->setAutoRaise(true);
        toggle->setCheckable(true);
        toggle->setFocusPolicy(Qt::StrongFocus);
        toggle->setFont(fontFor(TextStyle::Headline));
        toggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        toggle->setCursor(Qt::PointingHandCursor);
        // A disclosure header, not a pressed button: only keyboard focus is drawn.
        toggle->setStyleSheet(QStringLiteral(
            "QToolButton { border: 1px solid transparent; border-radius: 4px; background: transparent; padding: 2px; }"
            "QToolButton:focus { border-color: palette(highlight); }"));
        auto* header = new QHBoxLayout;
        header->setContentsMargins(0, 0, 0, 0);
        header->addWidget(toggle, 1);
        auto* chevron = plainLabel({}, body);
        chevron->setObjectName(QStringLiteral("helpChevron_") + helpContent::key(section));
        // The toggle's checked state says whether the topic is open.
        markDecorative(chevron);
        header->addWidget(chevron);
        bodyLayout->addLayout(header);
        toggles_[section] = toggle;
        chevrons_[section] = chevron;
        // A click on the open topic asks to close it; the model refuses and the button is set back.
        connect(toggle, &QToolButton::clicked, this, [this, section](bool checked) {
            model_->setExpanded(section, checked);
            showExpansion();
        });

        auto* content = new QWidget(body);
        content->setObjectName(QStringLiteral("helpSectionContent_") + helpContent::key(section));
        auto* contentLayout = new QVBoxLayout(content);
        contentLayout->setContentsMargins(4, 8, 0, 8);
        contentLayout->setSpacing(12);
        const auto& items = helpContent::items(section);
        for (std::size_t i = 0; i < items.size(); ++i)
            contentLayout->addWidget(buildItem(section, static_cast<int>(i), items[i], content));
        bodyLayout->addWidget(content);
        contents_[section] = content;
        group->addRow(body);
    }

    addDoneAction(settingsText::done);

    connect(model_, &HelpViewModel::selectedSectionChanged, this, &HelpSheet::showExpansion);
    connect(model_, &HelpViewModel::copiedChanged, this, &HelpSheet::showCopied);
    showExpansion();
}

QWidget* HelpSheet::buildItem(HelpSection section, int index, const HelpItem& item, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(itemName("helpItem_", section, index));
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(8);
    column->addWidget(formLabel(item.title, fontFor(TextStyle::Subheadline, FontDesign::Default, QFont::DemiBold),
                                itemName("helpItemTitle_", section, index), widget));
    auto* description =
        formLabel(item.description, fontFor(TextStyle::Caption), itemName("helpItemDescription_", section, index), widget);
    setSecondaryTextColor(description);
    description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(description);
    if (!item.code) return widget;

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* code = plainLabel(*item.code, widget);
    code->setObjectName(itemName("helpCode_", section, index));
    code->setAccessibleDescription(item.title);
    code->setFont(fontFor(TextStyle::Caption, FontDesign::Monospaced));
    code->setWordWrap(true);
    code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    code->setMargin(10);
    code->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    code->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    code->setStyleSheet(QStringLiteral("QLabel { background-color: rgba(128, 128, 128, 26); border-radius: 8px; }"));
    row->addWidget(code, 1, Qt::AlignTop);
    auto* copy = new QToolButton(widget);
    copy->setObjectName(itemName("helpCopy_", section, index));
    copy->setToolTip(QStringLiteral("Copy"));
    copy->setAutoRaise(true);
    copy->setFocusPolicy(Qt::StrongFocus);
    showCopyState(copy, item, false);
    connect(copy, &QToolButton::clicked, this, [this, section, index] { model_->copyCode(section, index); });
    row->addWidget(copy, 0, Qt::AlignTop);
    column->addLayout(row);
    return widget;
}

void HelpSheet::showExpansion() {
    for (const auto& [section, toggle] : toggles_) {
        const bool expanded = model_->isExpanded(section);
        toggle->setChecked(expanded);
        // The disclosure chevron points down while the topic is open.
        const qreal ratio = devicePixelRatioF();
        QPixmap chevron =
            SymbolIcon::pixmap(QStringLiteral("chevron.right"), QSize(12, 12), toneColor(Tone::secondary, palette()), ratio);
        if (expanded) {
            chevron = chevron.transformed(QTransform().rotate(90), Qt::SmoothTransformation);
            chevron.setDevicePixelRatio(ratio);
        }
        chevrons_[section]->setPixmap(chevron);
        contents_[section]->setVisible(expanded);
    }
}

void HelpSheet::showCopied(HelpSection section, int item, bool copied) {
    const auto& items = helpContent::items(section);
    if (item < 0 || item >= static_cast<int>(items.size())) return;
    if (auto* button = findChild<QToolButton*>(itemName("helpCopy_", section, item)))
        showCopyState(button, items[static_cast<std::size_t>(item)], copied);
}

} // namespace tolvo::app
