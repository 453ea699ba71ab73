#include "Tolvo/Screens/Import/ConflictResolutionView.hpp"

#include <utility>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "TolvoCore/Models/Variable.hpp"
#include "Tolvo/Screens/Import/ImportText.hpp"
#include "Tolvo/Screens/Import/ImportViewModel.hpp"
#include "Tolvo/UI/Badge.hpp"
#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"

namespace tolvo::app {

namespace text = importText;

namespace {

// A value cut to one line; the whole text stays in the tooltip and the accessible name.
class OneLineLabel : public QLabel {
public:
    OneLineLabel(QString full, QWidget* parent) : QLabel(parent), full_(std::move(full)) {
        setToolTip(full_);
        setAccessibleName(full_);
        setMinimumWidth(60);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    const QString& fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QString line = full_;
        line.replace(QLatin1Char('\n'), QChar(0x21B5));
        setText(fontMetrics().elidedText(line, Qt::ElideRight, width()));
        QLabel::resizeEvent(event);
    }

private:
    QString full_;
};

QWidget* valueColumn(const QString& caption, const QString& value, const char* name, bool secondary, QWidget* parent) {
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* label = new QLabel(caption, column);
    label->setFont(fontFor(TextStyle::Caption2));
    setSecondaryTextColor(label);
    auto* valueLabel = new OneLineLabel(value, column);
    valueLabel->setObjectName(QString::fromLatin1(name));
    valueLabel->setText(value);
    valueLabel->setFont(fontFor(TextStyle::Caption));
    if (secondary) setSecondaryTextColor(valueLabel);
    layout->addWidget(label);
    layout->addWidget(valueLabel);
    return column;
}

const char* buttonName(ImportResolution resolution) {
    switch (resolution) {
    case ImportResolution::overwrite: return "resolutionOverwrite";
    case ImportResolution::skip: return "resolutionSkip";
    case ImportResolution::keepBoth: return "resolutionKeepBoth";
    }
    return "resolution";
}

} // namespace

ConflictResolutionView::ConflictResolutionView(ImportViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel) {
    setObjectName(QStringLiteral("conflictResolutionView"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);

    auto* bannerRow = new QWidget(content);
    auto* bannerLayout = new QHBoxLayout(bannerRow);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    auto* bannerIcon = new QLabel(bannerRow);
    bannerIcon->setPixmap(SymbolIcon::pixmap(text::bannerSymbol, QSize(18, 18), Badge::color(Badge::BadgeStyle::warning),
                                             devicePixelRatioF()));
    banner_ = new QLabel(bannerRow);
    banner_->setObjectName(QStringLiteral("conflictBanner"));
    banner_->setFont(fontFor(TextStyle::Subheadline));
    banner_->setWordWrap(true);
    bannerLayout->addWidget(bannerIcon);
    bannerLayout->addWidget(banner_, 1);
    column->addWidget(bannerRow);

    auto* quick = new QGroupBox(text::quickActionsHeader, content);
    auto* quickLayout = new QVBoxLayout(quick);
    const auto addQuick = [&](const QString& title, const QString& symbol, const char* name, ImportResolution resolution) {
        auto* button = new QPushButton(SymbolIcon::icon(symbol), title, quick);
        button->setObjectName(QString::fromLatin1(name));
        button->setAccessibleName(title);
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral("text-align: left; padding: 4px;"));
        connect(button, &QPushButton::clicked, this, [this, resolution] { viewModel_.setAllResolutions(resolution); });
        quickLayout->addWidget(button);
    };
    addQuick(text::overwriteAll, text::overwriteAllSymbol, "overwriteAllButton", ImportResolution::overwrite);
    addQuick(text::skipAll, text::skipAllSymbol, "skipAllButton", ImportResolution::skip);
    addQuick(text::keepBothAll, text::keepBothAllSymbol, "keepBothAllButton", ImportResolution::keepBoth);
    column->addWidget(quick);

    auto* list = new QGroupBox(text::conflictsHeader, content);
    rows_ = new QVBoxLayout(list);
    rows_->setSpacing(8);
    column->addWidget(list);
    column->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("conflictScrollArea"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

void ConflictResolutionView::rebuild() {
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    choices_.clear();
    const auto& conflicts = viewModel_.conflicts();
    banner_->setText(text::conflictBanner(static_cast<qint64>(conflicts.size())));
    QWidget* list = rows_->parentWidget();
    for (std::size_t i = 0; i < conflicts.size(); ++i) {
        const ImportConflict& conflict = conflicts[i];
        auto* row = new QWidget(list);
        row->setObjectName(QStringLiteral("conflictRow"));
        auto* rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 4, 0, 4);
        rowLayout->setSpacing(8);

        const QString key = QString::fromStdString(conflict.parsedVariable.key);
        auto* keyLabel = new QLabel(key, row);
        keyLabel->setObjectName(QStringLiteral("conflictKey"));
        keyLabel->setFont(fontFor(TextStyle::Subheadline, FontDesign::Monospaced, QFont::DemiBold));
        rowLayout->addWidget(keyLabel);

        const auto& existing = conflict.existingVariable;
        const QString existingValue = existing && existing->isSecret() ? text::secretMask
                                      : existing                       ? QString::fromStdString(existing->value())
                                                                       : QString();
        auto* values = new QWidget(row);
        auto* valuesLayout = new QHBoxLayout(values);
        valuesLayout->setContentsMargins(0, 0, 0, 0);
        valuesLayout->setSpacing(12);
        valuesLayout->addWidget(valueColumn(text::existingLabel, existingValue, "existingValue", true, values), 1);
        auto* arrow = new QLabel(values);
        arrow->setPixmap(SymbolIcon::pixmap(text::arrowSymbol, QSize(12, 12), etherealTertiary(palette()), devicePixelRatioF()));
        valuesLayout->addWidget(arrow);
        valuesLayout->addWidget(
            valueColumn(text::incomingLabel, QString::fromStdString(conflict.parsedVariable.value), "incomingValue", false, values), 1);
        rowLayout->addWidget(values);

        auto* picker = new QWidget(row);
        picker->setObjectName(QStringLiteral("resolutionPicker"));
        picker->setAccessibleName(text::resolutionLabel + QStringLiteral(" ") + key);
        auto* pickerLayout = new QHBoxLayout(picker);
        pickerLayout->setContentsMargins(0, 0, 0, 0);
        pickerLayout->setSpacing(0);
        auto* group = new QButtonGroup(picker);
        group->setExclusive(true);
        for (ImportResolution resolution : allImportResolutions) {
            const QString title = QString::fromUtf8(rawValue(resolution).data(), static_cast<qsizetype>(rawValue(resolution).size()));
            auto* segment = new QPushButton(title, picker);
            segment->setObjectName(QString::fromLatin1(buttonName(resolution)));
            segment->setAccessibleName(title + QStringLiteral(" ") + key);
            segment->setCheckable(true);
            group->addButton(segment, static_cast<int>(resolution));
            pickerLayout->addWidget(segment, 1);
        }
        connect(group, &QButtonGroup::idClicked, this, [this, i](int id) {
            viewModel_.setResolution(i, static_cast<ImportResolution>(id));
        });
        rowLayout->addWidget(picker);
        rows_->addWidget(row);
        choices_.push_back(group);
    }
    syncChoices();
}

void ConflictResolutionView::syncChoices() {
    const auto& conflicts = viewModel_.conflicts();
    for (std::size_t i = 0; i < choices_.size() && i < conflicts.size(); ++i) {
        const QSignalBlocker blocker(choices_[i]);
        if (QAbstractButton* button = choices_[i]->button(static_cast<int>(conflicts[i].resolution))) button->setChecked(true);
    }
}

} // namespace tolvo::app
