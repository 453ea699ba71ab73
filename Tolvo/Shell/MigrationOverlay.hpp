#pragma once

#include "Tolvo/UI/CoverOverlay.hpp"

namespace tolvo::app {

// The cover shown while stored data is brought to the current form at start-up: the window dimmed,
// and a panel with a busy indicator and what is going on. Named "migrationOverlay".
class MigrationOverlay : public CoverOverlay {
    Q_OBJECT

public:
    MigrationOverlay(QWidget* covered, int layer);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvo::app
