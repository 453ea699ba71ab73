#pragma once

#include <QColor>
#include <QFont>
#include <QScrollArea>
#include <QString>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tolvo::app {

// The colours forms (the settings sheets, the editors) give status texts and symbols.
enum class Tone { primary, secondary, green, red, orange, blue };
QColor toneColor(Tone tone, const QPalette& palette);
void setToneColor(QWidget* widget, Tone tone);

// One group of a settings form: an optional header, the rows on a rounded panel with a line between
// rows, and an optional footer (hidden while empty).
class FormSection : public QWidget {
    Q_OBJECT

public:
    FormSection(const QString& header, const QString& footer, QWidget* parent = nullptr);

    void addRow(QWidget* row);
    // Shows or hides a row and the line above it together.
    void setRowVisible(QWidget* row, bool visible);
    void setHeader(const QString& header);
    void setFooter(const QString& footer);
    QLabel* headerLabel() const { return header_; }
    QLabel* footerLabel() const { return footer_; }

private:
    void updateSeparators();

    QLabel* header_;
    QWidget* panel_;
    QVBoxLayout* rows_;
    QLabel* footer_;
    QList<QWidget*> rowWidgets_;
    QList<QWidget*> separators_;
};

// A form of sections (settings sheets, record editors), one under the other, scrolling when the sheet is shorter than its
// content. Readers know the scroll area by its page's title.
class SettingsForm : public QScrollArea {
    Q_OBJECT

public:
    explicit SettingsForm(QWidget* parent = nullptr);
    // A form filling `page` edge to edge.
    static SettingsForm* fillingPage(QWidget* page);

    FormSection* addSection(const QString& header = {}, const QString& footer = {});
    // A section named for tests: "<name>", its header "<name>Header", its footer "<name>Footer".
    FormSection* addNamedSection(const QString& name, const QString& header, const QString& footer = {});
    // Any other widget between the sections (a centred heading).
    void addWidget(QWidget* widget);
    QWidget* content() const { return content_; }

private:
    QWidget* content_;
    QVBoxLayout* layout_;
};

// A label in `font`, word-wrapped, with the object name `name` for tests; readers read its text.
QLabel* formLabel(const QString& text, const QFont& font, const QString& name, QWidget* parent);
// A flat, left-aligned action row: the symbol and title in `tone` (the icon alone follows the palette
// for the primary tone), named `name`.
QPushButton* formButton(const QString& symbol, const QString& title, const char* name, Tone tone, QWidget* parent);
// A symbol drawn `size` points large in `tone`, in a label that readers pass over (it stands beside a
// text that says what it shows); name it when it says something of its own.
QLabel* symbolLabel(const QString& symbol, int size, Tone tone, QWidget* parent);
void setSymbol(QLabel* label, const QString& symbol, int size, Tone tone);
// An information row without action: the symbol and title (15 points, medium) over a secondary
// description (12 points).
QWidget* informationRow(const QString& symbol, const QString& title, const QString& description, const QString& name,
                        QWidget* parent);
// The centred heading some sheets open with: a large symbol, a bold title and a secondary subtitle.
QWidget* sheetHeading(const QString& symbol, const QString& title, const QString& subtitle, QWidget* parent);

} // namespace tolvo::app
