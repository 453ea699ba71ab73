#pragma once

#include <optional>

#include <QMetaType>
#include <QString>
#include <QWidget>

#include "Tolvo/UI/RowDelegate.hpp"

namespace tolvo {
class Variable;
}

namespace tolvo::app {

// The short note that takes the place of a row's value for two seconds after a copy: the green
// "Copied" with its checkmark, or "Could Not Copy" when the secret could not be read (nothing copied).
enum class CopyFlash { none, copied, failed };

// What one variable's row shows, worked out from the record alone (the secret store is never read).
struct VariableRowTexts {
    QString key;
    // The second line: the stored value, eight bullets for any secret, or the copy note's text while
    // it shows.
    QString value;
    // The second line is a copy note rather than the value.
    CopyFlash flash = CopyFlash::none;
    // "Shared" when the variable applies to several environments and the caller asks for the badge.
    std::optional<QString> sharedBadge;
    // The notes, verbatim, when present and not empty.
    std::optional<QString> notes;

    bool operator==(const VariableRowTexts&) const = default;
};

// The row texts of `variable`. `flash`: the note the list's last copy of this variable left, if any;
// `showSharedBadge`: normally Variable::isShared().
VariableRowTexts variableRowTexts(const Variable& variable, CopyFlash flash, bool showSharedBadge);
// One line for assistive technology: the key, then "secret value" or the value (or the copy note),
// the badge and the notes.
QString accessibleRowText(const VariableRowTexts& texts);

// Draws a variable row from the VariableRowTexts a list model returns for TextsRole: the key in the
// monospaced body font with the "Shared" badge at the trailing end, and under it the value line in
// the monospaced callout font (or the copy note with its symbol) with the notes at the
// trailing end; each line cut to one line. The style draws the row's background (alternating
// colours, selection, hover), and the whole row takes clicks.
class VariableRowDelegate : public RowDelegate {
    Q_OBJECT

public:
    // The model role carrying a VariableRowTexts (QVariant::fromValue).
    static constexpr int TextsRole = Qt::UserRole + 64;

    explicit VariableRowDelegate(QObject* parent = nullptr);

    // Paints `texts` inside `rect` (the row's rectangle) with `palette`'s colours; selected rows draw
    // in the highlighted text colour.
    static void paintRow(QPainter& painter, const QRect& rect, const VariableRowTexts& texts, const QPalette& palette,
                         bool selected, qreal devicePixelRatio);
    static int rowHeight();

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// One variable row as a widget, for places that show a single row outside a list view; draws exactly
// as VariableRowDelegate. Its accessible name is accessibleRowText(). Named "variableRow".
class VariableRow : public QWidget {
    Q_OBJECT

public:
    VariableRow(const Variable& variable, CopyFlash flash, bool showSharedBadge, QWidget* parent = nullptr);

    const VariableRowTexts& texts() const { return texts_; }
    void setTexts(const VariableRowTexts& texts);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VariableRowTexts texts_;
};

} // namespace tolvo::app

Q_DECLARE_METATYPE(tolvo::app::VariableRowTexts)
