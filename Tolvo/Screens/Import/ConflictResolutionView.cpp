#include "Tolvo/Screens/Import/ConflictResolutionView.hpp"

#include <algorithm>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "TolvoCore/Models/Variable.hpp"
#include "Tolvo/Screens/Import/ImportText.hpp"
#include "Tolvo/Screens/Import/ImportViewModel.hpp"
#include "Tolvo/UI/Accessibility.hpp"
#include "Tolvo/UI/Badge.hpp"
#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/RecordList.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"
#include "Tolvo/UI/PlainText.hpp"

namespace tolvo::app {

namespace text = importText;

namespace {

constexpr int kMargin = 12;
constexpr int kSegmentHeight = 26;

QString qText(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QString oneLine(QString value) { return value.replace(QLatin1Char('\n'), QChar(0x21B5)); }

} // namespace

ConflictListModel::ConflictListModel(ImportViewModel& viewModel, QObject* parent)
    : QAbstractListModel(parent), viewModel_(viewModel) {}

void ConflictListModel::reload() {
    beginResetModel();
    rows_ = static_cast<int>(viewModel_.conflicts().size());
    endResetModel();
}

void ConflictListModel::resolutionsChanged() {
    if (rows_ > 0) emit dataChanged(index(0), index(rows_ - 1), {ResolutionRole});
}

int ConflictListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant ConflictListModel::data(const QModelIndex& index, int role) const {
    const auto& conflicts = viewModel_.conflicts();
    if (!index.isValid() || index.row() >= rows_ || static_cast<std::size_t>(index.row()) >= conflicts.size()) return {};
    const ImportConflict& conflict = conflicts[static_cast<std::size_t>(index.row())];
    const auto existing = [&conflict] {
        // A secret's stored value is only its placeholder; the screen says what it is instead.
        if (!conflict.existingVariable) return QString();
        if (conflict.existingVariable->isSecret()) return text::secretMask;
        return QString::fromStdString(conflict.existingVariable->value());
    };
    switch (role) {
    case Qt::DisplayRole:
    case KeyRole: return QString::fromStdString(conflict.parsedVariable.key);
    case ExistingRole: return existing();
    case IncomingRole: return QString::fromStdString(conflict.parsedVariable.value);
    case ResolutionRole: return static_cast<int>(conflict.resolution);
    case Qt::AccessibleTextRole:
        return QString::fromStdString(conflict.parsedVariable.key) + QStringLiteral(": ") + text::resolutionLabel +
               QStringLiteral(" ") + qText(rawValue(conflict.resolution));
    default: return {};
    }
}

bool ConflictListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != ResolutionRole || !index.isValid() || index.row() >= rows_) return false;
    const int raw = value.toInt();
    if (raw < 0 || raw >= static_cast<int>(allImportResolutions.size())) return false;
    viewModel_.setResolution(static_cast<std::size_t>(index.row()), static_cast<ImportResolution>(raw));
    emit dataChanged(index, index, {ResolutionRole});
    return true;
}

Qt::ItemFlags ConflictListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QRect ConflictRowDelegate::segmentRect(const QRect& row, int segment) {
    const QRect area = row.adjusted(kMargin, 0, -kMargin, -8);
    const int count = static_cast<int>(allImportResolutions.size());
    const int width = area.width() / count;
    return {area.left() + segment * width, area.bottom() - kSegmentHeight + 1, width, kSegmentHeight};
}

void ConflictRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QWidget* widget = option.widget;
    const QPalette& palette = option.palette;
    // The current row gets a faint tint, so its texts and its chosen segment stay readable.
    if (option.state & QStyle::State_Selected) {
        QColor tint = palette.color(QPalette::Highlight);
        tint.setAlpha(40);
        painter->fillRect(option.rect, tint);
    }
    const QColor primary = palette.color(QPalette::Text);
    const QColor secondary = etherealSecondary(palette);
    const QRect area = option.rect.adjusted(kMargin, 8, -kMargin, -8);
    painter->save();

    const QFont keyFont = fontFor(TextStyle::Subheadline, FontDesign::Monospaced, QFont::DemiBold);
    const QFontMetrics keyMetrics(keyFont);
    painter->setFont(keyFont);
    painter->setPen(primary);
    const QRect keyRect(area.left(), area.top(), area.width(), keyMetrics.height());
    // Not clipped to the line's box: a monospaced "_" lies below it in many fonts.
    painter->drawText(keyRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                      keyMetrics.elidedText(index.data(ConflictListModel::KeyRole).toString(), Qt::ElideRight, area.width()));

    const QFont captionFont = fontFor(TextStyle::Caption2);
    const QFont valueFont = fontFor(TextStyle::Caption);
    const QFontMetrics captionMetrics(captionFont);
    const QFontMetrics valueMetrics(valueFont);
    const int top = keyRect.bottom() + 8;
    const int arrowWidth = 12;
    const int columnWidth = (area.width() - arrowWidth - 24) / 2;
    const auto column = [&](int left, const QString& caption, const QString& value, const QColor& valueColor) {
        painter->setFont(captionFont);
        painter->setPen(secondary);
        painter->drawText(QRect(left, top, columnWidth, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, caption);
        painter->setFont(valueFont);
        painter->setPen(valueColor);
        painter->drawText(QRect(left, top + captionMetrics.height() + 2, columnWidth, valueMetrics.height() + 2),
                          Qt::AlignLeft | Qt::AlignVCenter, valueMetrics.elidedText(oneLine(value), Qt::ElideRight, columnWidth));
    };
    column(area.left(), text::existingLabel, index.data(ConflictListModel::ExistingRole).toString(), secondary);
    const int arrowLeft = area.left() + columnWidth + 12;
    const int arrowTop = top + (captionMetrics.height() + valueMetrics.height()) / 2 - arrowWidth / 2;
    painter->drawPixmap(arrowLeft, arrowTop,
                        SymbolIcon::pixmap(text::arrowSymbol, QSize(arrowWidth, arrowWidth), etherealTertiary(palette),
                                           widget ? widget->devicePixelRatioF() : 1.0));
    column(arrowLeft + arrowWidth + 12, text::incomingLabel, index.data(ConflictListModel::IncomingRole).toString(), primary);

    // The segmented choice.
    const int chosen = index.data(ConflictListModel::ResolutionRole).toInt();
    const QRect whole =
        segmentRect(option.rect, 0).united(segmentRect(option.rect, static_cast<int>(allImportResolutions.size()) - 1));
    QPainterPath outline;
    outline.addRoundedRect(QRectF(whole).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(outline, palette.color(QPalette::Button));
    painter->setFont(fontFor(TextStyle::Footnote));
    for (int i = 0; i < static_cast<int>(allImportResolutions.size()); ++i) {
        const QRect segment = segmentRect(option.rect, i);
        if (i == chosen) {
            QPainterPath selected;
            selected.addRoundedRect(QRectF(segment).adjusted(2, 2, -2, -2), 5, 5);
            painter->fillPath(selected, palette.color(QPalette::Highlight));
            painter->setPen(palette.color(QPalette::HighlightedText));
        } else {
            painter->setPen(palette.color(QPalette::ButtonText));
        }
        painter->drawText(segment, Qt::AlignCenter, qText(rawValue(allImportResolutions[static_cast<std::size_t>(i)])));
    }
    painter->setPen(palette.color(QPalette::Mid));
    painter->drawPath(outline);
    painter->restore();
}

QSize ConflictRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    const int key = QFontMetrics(fontFor(TextStyle::Subheadline, FontDesign::Monospaced, QFont::DemiBold)).height();
    const int caption = QFontMetrics(fontFor(TextStyle::Caption2)).height();
    const int value = QFontMetrics(fontFor(TextStyle::Caption)).height();
    return {320, 8 + key + 8 + caption + 2 + value + 2 + 8 + kSegmentHeight + 8};
}

bool ConflictRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease) return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    for (int i = 0; i < static_cast<int>(allImportResolutions.size()); ++i) {
        if (segmentRect(option.rect, i).contains(mouse->position().toPoint()))
            return model->setData(index, i, ConflictListModel::ResolutionRole);
    }
    return false;
}

ConflictResolutionView::ConflictResolutionView(ImportViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel) {
    setObjectName(QStringLiteral("conflictResolutionView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);

    auto* bannerRow = new QWidget(this);
    auto* bannerLayout = new QHBoxLayout(bannerRow);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    auto* bannerIcon = plainLabel({}, bannerRow);
    bannerIcon->setPixmap(
        SymbolIcon::pixmap(text::bannerSymbol, QSize(18, 18), Badge::color(Badge::BadgeStyle::warning), devicePixelRatioF()));
    markDecorative(bannerIcon);
    banner_ = plainLabel({}, bannerRow);
    banner_->setObjectName(QStringLiteral("conflictBanner"));
    banner_->setFont(fontFor(TextStyle::Subheadline));
    banner_->setWordWrap(true);
    bannerLayout->addWidget(bannerIcon);
    bannerLayout->addWidget(banner_, 1);
    column->addWidget(bannerRow);

    auto* quick = new QGroupBox(text::quickActionsHeader, this);
    auto* quickLayout = new QVBoxLayout(quick);
    const auto addQuick = [&](const QString& title, const QString& symbol, const char* name, ImportResolution resolution) {
        auto* button = new QPushButton(SymbolIcon::icon(symbol), title, quick);
        button->setObjectName(QString::fromLatin1(name));
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral("text-align: left; padding: 4px;"));
        connect(button, &QPushButton::clicked, this, [this, resolution] { viewModel_.setAllResolutions(resolution); });
        quickLayout->addWidget(button);
    };
    addQuick(text::overwriteAll, text::overwriteAllSymbol, "overwriteAllButton", ImportResolution::overwrite);
    addQuick(text::skipAll, text::skipAllSymbol, "skipAllButton", ImportResolution::skip);
    addQuick(text::keepBothAll, text::keepBothAllSymbol, "keepBothAllButton", ImportResolution::keepBoth);
    column->addWidget(quick);

    auto* conflicts = new QGroupBox(text::conflictsHeader, this);
    auto* conflictsLayout = new QVBoxLayout(conflicts);
    list_ = new QListView(conflicts);
    list_->setObjectName(QStringLiteral("conflictList"));
    list_->setAccessibleName(text::conflictsHeader);
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    model_ = new ConflictListModel(viewModel_, list_);
    list_->setModel(model_);
    list_->setItemDelegate(new ConflictRowDelegate(list_));
    list_->installEventFilter(this);
    addPagingKeys(list_);
    conflictsLayout->addWidget(list_);
    column->addWidget(conflicts, 1);
}

void ConflictResolutionView::rebuild() {
    banner_->setText(text::conflictBanner(static_cast<qint64>(viewModel_.conflicts().size())));
    model_->reload();
    if (model_->rowCount() > 0) list_->setCurrentIndex(model_->index(0));
}

void ConflictResolutionView::syncChoices() { model_->resolutionsChanged(); }

bool ConflictResolutionView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = list_->currentIndex();
        if (current.isValid() && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
            const int count = static_cast<int>(allImportResolutions.size());
            const int now = current.data(ConflictListModel::ResolutionRole).toInt();
            const int next = std::clamp(now + (key->key() == Qt::Key_Left ? -1 : 1), 0, count - 1);
            model_->setData(current, next, ConflictListModel::ResolutionRole);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tolvo::app
