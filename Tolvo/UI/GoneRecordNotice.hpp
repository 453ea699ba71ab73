#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "Tolvo/Services/RecordGone.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"

namespace tolvo {
class EnvironmentGroup;
class PersistentModel;
class Project;
class Variable;
} // namespace tolvo

namespace tolvo::app {

class ClipboardService;

// What a page closed because another program deleted its record tells the user: which record went
// (the outermost one: a page of a variable whose project went names the project), and what was typed
// into the page and never saved, each offered for copying so that closing the page loses nothing.
struct GoneRecordNotice {
    enum class Kind { project, environment, variable };

    struct UnsavedText {
        QString copyButton; // "Copy Typed Value", ...
        QString text;
        // Copied as a secret: kept out of clipboard managers and cleared after a while.
        bool isSecret = false;
    };

    Kind kind = Kind::variable;
    QString name; // the record's name or key, as stored
    std::vector<UnsavedText> unsaved;

    // The notice for the outermost of the records that is gone (project, then environment, then
    // variable; null ones are skipped), or none when all are there.
    static std::optional<GoneRecordNotice> forRecords(const Project* project, const EnvironmentGroup* environment = nullptr,
                                                      const Variable* variable = nullptr);
    // Adds `text` when it differs from what was stored (`stored`): what the user typed and would lose.
    void keepTyped(const QString& copyButton, const QString& text, const QString& stored, bool isSecret = false);

    // Several pages closed by one deletion: the outermost record they name, with everything typed
    // into any of them. None for none.
    static std::optional<GoneRecordNotice> combined(const std::vector<GoneRecordNotice>& notices);

    // Asks the alert that says so over `parent`. Each typed text has a button that copies it through
    // `clipboard` (a secret as a secret), after which the alert comes back with the rest; without a
    // clipboard it offers none. `alerts` and `clipboard` must outlive the alert.
    void present(AlertPresenter& alerts, QWidget* parent, ClipboardService* clipboard) const;
};

} // namespace tolvo::app
