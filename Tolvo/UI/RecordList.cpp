#include "Tolvo/UI/RecordList.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QVBoxLayout>

#include "Tolvo/UI/Accessibility.hpp"
#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/ListViewStateKeeper.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"
#include "Tolvo/UI/UIText.hpp"
#include "Tolvo/UI/PlainText.hpp"

namespace tolvo::app {

QLabel* centredLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = plainLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QLineEdit* makeSearchField(const QString& name, const QString& prompt, const QString& accessibleName, QWidget* parent) {
    auto* search = new QLineEdit(parent);
    search->setObjectName(name);
    search->setPlaceholderText(prompt);
    search->setAccessibleName(accessibleName);
    search->setClearButtonEnabled(true);
    // Both symbols are buttons to a reader, so their actions carry names (Qt's clear action has none).
    QAction* searchSymbol = search->addAction(SymbolIcon::icon(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
    searchSymbol->setText(uiText::searchFieldSearch);
    QObject::connect(searchSymbol, &QAction::triggered, search, [search] { search->setFocus(Qt::OtherFocusReason); });
    if (auto* clear = search->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction")))
        clear->setText(uiText::searchFieldClear);
    return search;
}

namespace {

class SearchListKeys : public QObject {
public:
    SearchListKeys(QLineEdit* search, QAbstractItemView* list) : QObject(search), search_(search), list_(list) {
        search->installEventFilter(this);
        list->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || list_ == nullptr) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() != Qt::NoModifier && key->modifiers() != Qt::KeypadModifier) return false;
        if (watched == search_ && (key->key() == Qt::Key_Down || key->key() == Qt::Key_PageDown)) return enterList();
        if (watched == list_ && key->key() == Qt::Key_Up && list_->currentIndex().isValid() && list_->currentIndex().row() == 0) {
            search_->setFocus(Qt::OtherFocusReason);
            return true;
        }
        return false;
    }

private:
    bool enterList() {
        QAbstractItemModel* model = list_->model();
        if (model == nullptr || model->rowCount(list_->rootIndex()) == 0 || !list_->isVisible()) return false;
        if (!list_->currentIndex().isValid()) list_->setCurrentIndex(model->index(0, 0, list_->rootIndex()));
        list_->setFocus(Qt::OtherFocusReason);
        list_->scrollTo(list_->currentIndex());
        return true;
    }

    QLineEdit* search_;
    QPointer<QAbstractItemView> list_;
};

} // namespace

void leadSearchIntoList(QLineEdit* search, QAbstractItemView* list) { new SearchListKeys(search, list); }

QVBoxLayout* searchPageLayout(QWidget* page, QLineEdit* search) {
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 10, 12, 0);
    searchRow->addWidget(search);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(searchRow);
    return layout;
}

void styleRecordList(QListView* list) {
    list->setAlternatingRowColors(true);
    list->setUniformItemSizes(true);
    list->setMouseTracking(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setFrameShape(QFrame::NoFrame);
    new ListViewStateKeeper(list);
}

QLabel* listSectionHeader(const QString& text, const QString& name, QWidget* parent) {
    auto* header = plainLabel(text, parent);
    header->setObjectName(name);
    header->setFont(fontFor(TextStyle::Subheadline, FontDesign::Default, QFont::DemiBold));
    setSecondaryTextColor(header);
    return header;
}

void layOutHeadedList(QWidget* pane, QLabel* header, QListView* list) {
    auto* listLayout = new QVBoxLayout(pane);
    listLayout->setContentsMargins(0, 8, 0, 0);
    listLayout->setSpacing(4);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(14, 0, 14, 0);
    headerRow->addWidget(header);
    listLayout->addLayout(headerRow);
    listLayout->addWidget(list, 1);
}

QWidget* searchUnavailableView(const QString& namePrefix, QLabel** title, QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName(namePrefix + QStringLiteral("UnavailableView"));
    auto* icon = plainLabel({}, view);
    icon->setPixmap(SymbolIcon::pixmap(QStringLiteral("magnifyingglass"), QSize(44, 44), etherealSecondary(parent->palette()),
                                       parent->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    markDecorative(icon);
    *title = centredLabel(QString(), fontFor(TextStyle::Title2, FontDesign::Default, QFont::Bold), view);
    (*title)->setObjectName(namePrefix + QStringLiteral("UnavailableTitle"));
    auto* message = centredLabel(uiText::noSearchResultsDescription, fontFor(TextStyle::Subheadline), view);
    message->setObjectName(namePrefix + QStringLiteral("UnavailableMessage"));
    setSecondaryTextColor(message);

    auto* layout = new QVBoxLayout(view);
    layout->setSpacing(8);
    layout->addStretch(1);
    layout->addWidget(icon);
    layout->addWidget(*title);
    layout->addWidget(message);
    layout->addStretch(1);
    return view;
}

} // namespace tolvo::app
