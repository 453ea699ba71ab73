#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QString>
#include <QStringList>
#include <QWidget>

#include "Tolvo/Services/SingleShotTimer.hpp"

namespace tolvo::app {

// A narrow vertical strip of section titles (one letter each in the variables list) for jumping
// through a long list. It knows nothing of the list: a tap on a title (or, with the keyboard focus
// on the strip, Up/Down then Return or Space, or typing the title) emits tapped() at once and
// highlights that title; the highlight goes clearDelay after the first tap of a burst, whatever was
// tapped since. Titles are shown verbatim and should be unique.
//
// Named "sectionIndex"; readers meet it as a list named "Section Index" with one item per title
// (InteractiveSectionIndexViewAccessible), hear the title under the keyboard cursor as it moves, and
// can press any item.
class InteractiveSectionIndexView : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds clearDelay{300};
    static constexpr int cellWidth = 20;
    static constexpr int cellHeight = 16;
    static constexpr int cellSpacing = 2;
    static constexpr int trailingPadding = 4;
    static constexpr int verticalPadding = 8;

    // Without a timer, a Qt timer of its own clears the highlight.
    explicit InteractiveSectionIndexView(const QStringList& titles = {}, QWidget* parent = nullptr,
                                         std::unique_ptr<SingleShotTimer> clearTimer = nullptr);
    ~InteractiveSectionIndexView() override;

    const QStringList& titles() const { return titles_; }
    void setTitles(const QStringList& titles);
    const std::optional<QString>& selectedLetter() const { return selectedLetter_; }
    // The title under the keyboard cursor (shown with a focus frame while the strip has focus).
    int keyboardIndex() const { return keyboardIndex_; }

    // What a tap does: highlight `title`, emit tapped(title), schedule the clear unless one is pending.
    void selectLetter(const QString& title);
    // A tap on the title at `index` (a click, Return on it, a reader's press): the keyboard cursor
    // moves there too.
    void activateIndex(int index);
    // The cell of a title, in widget coordinates; null for an unknown index.
    QRect cellRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void tapped(const QString& title);
    void selectedLetterChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void moveKeyboardIndex(int index);
    // Tells readers which title the keyboard cursor is on.
    void announceKeyboardIndex();
    int indexAt(const QPoint& point) const;
    void setSelectedLetter(std::optional<QString> letter);

    QStringList titles_;
    std::unique_ptr<SingleShotTimer> clearTimer_;
    std::optional<QString> selectedLetter_;
    int keyboardIndex_ = 0;
};

} // namespace tolvo::app
