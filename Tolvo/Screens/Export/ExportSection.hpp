#pragma once

#include <QFrame>
#include <QLabel>
#include <QString>

class QBoxLayout;
class QVBoxLayout;

namespace tolvo::app {

// The grouped-form look the export screens share: a small header above a framed group of rows and
// a footnote below it.
class ExportSection : public QWidget {
    Q_OBJECT

public:
    // An empty header shows none.
    ExportSection(const QString& header, QWidget* parent);

    QLabel* header() const { return header_; }
    // The framed group; rows go into rows().
    QFrame* box() const { return box_; }
    QVBoxLayout* rows() const { return rows_; }
    // The footnote: a line of text with an optional symbol before it, hidden while empty.
    void setFooter(const QString& text, const QString& symbol = QString());
    QLabel* footerText() const { return footerText_; }
    QLabel* footerIcon() const { return footerIcon_; }

private:
    QLabel* header_;
    QFrame* box_;
    QVBoxLayout* rows_;
    QWidget* footer_;
    QLabel* footerIcon_;
    QLabel* footerText_;
};

} // namespace tolvo::app
