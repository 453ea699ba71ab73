#include "Tolvo/UI/RecordList.hpp"

#include <QAbstractItemView>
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

namespace {

// Escape clears a search field that has text, before any shortcut or dialog sees the key.
class SearchFieldEscape : public QObject {
public:
    explicit SearchFieldEscape(QLineEdit* search) : QObject(search), search_(search) { search->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != search_ || (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier || search_->text().isEmpty()) return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // Claimed here, so the key comes to the field as a press instead of triggering Cancel.
            event->accept();
            return true;
        }
        search_->clear();
        return true;
    }

private:
    QLineEdit* search_;
};

// Ctrl+F reaches the search field of the page on top: pages below it are hidden, and the shortcut of
// a hidden widget does not fire.
void addFindShortcut(QLineEdit* search, QWidget* page) {
    if (page == nullptr) return;
    auto* find = new QAction(page);
    find->setObjectName(search->objectName() + QStringLiteral("FindAction"));
    find->setShortcut(QKeySequence::Find);
    find->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(find, &QAction::triggered, search, [search] {
        search->setFocus(Qt::ShortcutFocusReason);
        search->selectAll();
    });
    page->addAction(find);
}

} // namespace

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
    new SearchFieldEscape(search);
    addFindShortcut(search, parent);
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
    addPagingKeys(list);
    new ListViewStateKeeper(list);
}

namespace {

bool canChoose(const QModelIndex& index) {
    const Qt::ItemFlags flags = index.flags();
    return flags.testFlag(Qt::ItemIsEnabled) && flags.testFlag(Qt::ItemIsSelectable);
}

class PagingKeys : public QObject {
public:
    explicit PagingKeys(QAbstractItemView* list) : QObject(list), list_(list) { list->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != list_ || event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() != Qt::NoModifier && key->modifiers() != Qt::KeypadModifier) return false;
        QAbstractItemModel* model = list_->model();
        if (model == nullptr) return false;
        const int rows = model->rowCount(list_->rootIndex());
        const QModelIndex current = list_->currentIndex();
        int target = -1;
        switch (key->key()) {
        case Qt::Key_Home: target = nearestChoosable(0, +1); break;
        case Qt::Key_End: target = nearestChoosable(rows - 1, -1); break;
        case Qt::Key_PageUp: target = current.isValid() ? pageFrom(current.row(), -1) : nearestChoosable(0, +1); break;
        case Qt::Key_PageDown: target = current.isValid() ? pageFrom(current.row(), +1) : nearestChoosable(0, +1); break;
        default: return false;
        }
        if (target < 0) return true;
        const QModelIndex index = model->index(target, 0, list_->rootIndex());
        // Rows a batched layout has not placed yet have no place to scroll to.
        if (list_->visualRect(index).isEmpty()) layOutEveryRow(list_);
        list_->setCurrentIndex(index);
        if (key->key() == Qt::Key_Home)
            list_->scrollToTop(); // with the section header above the first row
        else if (key->key() == Qt::Key_End)
            list_->scrollToBottom();
        else
            list_->scrollTo(index);
        return true;
    }

private:
    QModelIndex rowIndex(int row) const { return list_->model()->index(row, 0, list_->rootIndex()); }

    // The first row from `row` on, in the direction `step`, that one can choose; -1 when none.
    int nearestChoosable(int row, int step) const {
        const int rows = list_->model()->rowCount(list_->rootIndex());
        for (; row >= 0 && row < rows; row += step)
            if (canChoose(rowIndex(row))) return row;
        return -1;
    }

    int heightOf(int row) const {
        const QModelIndex index = rowIndex(row);
        const QRect place = list_->visualRect(index);
        return place.isEmpty() ? list_->sizeHintForIndex(index).height() : place.height();
    }

    // The row one viewport's height away from `row`, or the nearest row one can choose before it; at
    // least the next row one can choose, however tall the rows are.
    int pageFrom(int row, int step) const {
        const int rows = list_->model()->rowCount(list_->rootIndex());
        int room = list_->viewport()->height();
        int target = -1;
        for (int next = row + step; next >= 0 && next < rows; next += step) {
            room -= heightOf(next);
            if (room < 0 && target >= 0) break;
            if (canChoose(rowIndex(next))) target = next;
        }
        return target >= 0 ? target : row;
    }

    QAbstractItemView* list_;
};

} // namespace

void addPagingKeys(QAbstractItemView* list) { new PagingKeys(list); }

std::function<void(bool removed)> keepNeighbourOnRemoval(QAbstractItemView* list, const QString& rowKey, int keyRole) {
    QAbstractItemModel* model = list->model();
    QString neighbourKey;
    if (model != nullptr) {
        const QModelIndexList found =
            model->match(model->index(0, 0, list->rootIndex()), keyRole, rowKey, 1, Qt::MatchExactly | Qt::MatchCaseSensitive);
        const int rows = model->rowCount(list->rootIndex());
        const auto choosableFrom = [&](int row, int step) {
            for (; row >= 0 && row < rows; row += step)
                if (const QModelIndex index = model->index(row, 0, list->rootIndex()); canChoose(index)) return index;
            return QModelIndex();
        };
        if (!found.isEmpty()) {
            QModelIndex neighbour = choosableFrom(found.first().row() + 1, +1);
            if (!neighbour.isValid()) neighbour = choosableFrom(found.first().row() - 1, -1);
            neighbourKey = neighbour.data(keyRole).toString();
        }
    }
    return [list = QPointer<QAbstractItemView>(list), rowKey, neighbourKey, keyRole](bool removed) {
        if (!removed || neighbourKey.isEmpty() || list == nullptr) return;
        QAbstractItemModel* now = list->model();
        // Another row that is still current stays so; the deleted one may still show until its model is
        // rebuilt, and then gives way at once.
        const QModelIndex current = list->currentIndex();
        if (now == nullptr || (current.isValid() && current.data(keyRole).toString() != rowKey)) return;
        const QModelIndexList found =
            now->match(now->index(0, 0, list->rootIndex()), keyRole, neighbourKey, 1, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (found.isEmpty()) return;
        list->setCurrentIndex(found.first());
        list->scrollTo(found.first());
        if (list->isVisible()) list->setFocus(Qt::OtherFocusReason);
    };
}

void removeKeepingNeighbour(QAbstractItemView* list, const QString& rowKey, const std::function<bool()>& remove, int keyRole) {
    const auto keepNeighbour = keepNeighbourOnRemoval(list, rowKey, keyRole);
    keepNeighbour(remove());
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
