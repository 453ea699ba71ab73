#pragma once

#include <vector>

#include <QWidget>

class QButtonGroup;
class QLabel;
class QVBoxLayout;

namespace tolvo::app {

class ImportViewModel;

// The clashes of one import, each with its choice: a banner with their number, the quick actions
// "Overwrite All", "Skip All" and "Keep Both All", and one row per clash showing the key, the existing
// value ("[SECRET]" for a secret) beside the incoming one, and a segmented choice. It edits only the
// view model's resolutions; the sheet puts its "Cancel" and "Import" in the toolbar.
//
// Widgets by name: "conflictBanner", "overwriteAllButton", "skipAllButton", "keepBothAllButton", and
// per row (in order) "conflictRow" holding "conflictKey", "existingValue", "incomingValue" and the
// buttons "resolutionOverwrite", "resolutionSkip", "resolutionKeepBoth".
class ConflictResolutionView : public QWidget {
    Q_OBJECT

public:
    explicit ConflictResolutionView(ImportViewModel& viewModel, QWidget* parent = nullptr);

    // Builds the rows for the view model's current conflicts.
    void rebuild();
    // Moves every row's choice to the view model's resolutions.
    void syncChoices();

private:
    ImportViewModel& viewModel_;
    QLabel* banner_;
    QVBoxLayout* rows_;
    std::vector<QButtonGroup*> choices_;
};

} // namespace tolvo::app
