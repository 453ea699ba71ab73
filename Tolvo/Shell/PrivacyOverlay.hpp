#pragma once

#include "Tolvo/UI/CoverOverlay.hpp"

namespace tolvo::app {

// The cover that hides the window's content while the application is inactive with the lock on:
// black, with the shield symbol and the application's name. Named "privacyOverlay".
class PrivacyOverlay : public CoverOverlay {
    Q_OBJECT

public:
    PrivacyOverlay(QWidget* covered, int layer);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvo::app
