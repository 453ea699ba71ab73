#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tolvo::app {

class StoreOpening;

// The small window of a start-up whose store does not open at once: while another program keeps the
// store from opening it says so, with a busy indicator and "Quit"; when the opening failed it shows
// "Tolvo Cannot Open Its Data" with the reason, "Try Again" (the default button) and "Quit". Bound to
// a StoreOpening; closing it, Escape or "Quit" ask to quit. Centred on the screen, as no window of the
// application is there yet.
class StoreOpeningWindow : public QDialog {
    Q_OBJECT

public:
    explicit StoreOpeningWindow(StoreOpening& opening, QWidget* parent = nullptr);

    void reject() override;

signals:
    void quitRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showState();
    void centreOnScreen();

    StoreOpening& opening_;
    QLabel* title_;
    QLabel* message_;
    QProgressBar* progress_;
    QPushButton* tryAgain_;
    QPushButton* quit_;
};

} // namespace tolvo::app
