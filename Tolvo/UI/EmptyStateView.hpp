#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace tolvo::app {

// What a list shows when it has nothing: an icon on a disc, a title, a line of explanation and one
// call to action. Its parts are named "emptyStateIcon", "emptyStateTitle", "emptyStateDescription"
// and "emptyStateAction".
class EmptyStateView : public QWidget {
    Q_OBJECT

public:
    EmptyStateView(const QString& icon, const QString& title, const QString& description, const QString& actionTitle,
                   QWidget* parent = nullptr);

    QString titleText() const;
    QString descriptionText() const;
    QPushButton* actionButton() const { return action_; }

signals:
    // The button was pressed.
    void actionTriggered();

private:
    QLabel* title_;
    QLabel* description_;
    QPushButton* action_;
};

} // namespace tolvo::app
