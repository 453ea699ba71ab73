#include "Tolvo/UI/GoneRecordNotice.hpp"

#include <algorithm>

#include <QPointer>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "Tolvo/Services/ClipboardService.hpp"
#include "Tolvo/UI/UIText.hpp"

namespace tolvo::app {

std::optional<GoneRecordNotice> GoneRecordNotice::forRecords(const Project* project, const EnvironmentGroup* environment,
                                                             const Variable* variable) {
    // A deleted record keeps the values it was last read with, so its name can still be told.
    if (isRecordGone(project)) return GoneRecordNotice{Kind::project, QString::fromStdString(project->name()), {}};
    if (isRecordGone(environment)) return GoneRecordNotice{Kind::environment, QString::fromStdString(environment->name()), {}};
    if (isRecordGone(variable)) return GoneRecordNotice{Kind::variable, QString::fromStdString(variable->key()), {}};
    return std::nullopt;
}

void GoneRecordNotice::keepTyped(const QString& copyButton, const QString& text, const QString& stored, bool isSecret) {
    if (text == stored || text.trimmed().isEmpty()) return;
    unsaved.push_back({copyButton, text, isSecret});
}

std::optional<GoneRecordNotice> GoneRecordNotice::combined(const std::vector<GoneRecordNotice>& notices) {
    if (notices.empty()) return std::nullopt;
    const auto outermost = std::min_element(notices.begin(), notices.end(),
                                            [](const GoneRecordNotice& a, const GoneRecordNotice& b) { return a.kind < b.kind; });
    GoneRecordNotice result{outermost->kind, outermost->name, {}};
    for (const GoneRecordNotice& notice : notices)
        result.unsaved.insert(result.unsaved.end(), notice.unsaved.begin(), notice.unsaved.end());
    return result;
}

namespace {

QString titleOf(GoneRecordNotice::Kind kind) {
    switch (kind) {
    case GoneRecordNotice::Kind::project: return uiText::projectDeletedElsewhere;
    case GoneRecordNotice::Kind::environment: return uiText::environmentDeletedElsewhere;
    case GoneRecordNotice::Kind::variable: break;
    }
    return uiText::variableDeletedElsewhere;
}

QString textOf(GoneRecordNotice::Kind kind, const QString& name) {
    switch (kind) {
    case GoneRecordNotice::Kind::project: return uiText::projectDeletedByAnotherProgram(name);
    case GoneRecordNotice::Kind::environment: return uiText::environmentDeletedByAnotherProgram(name);
    case GoneRecordNotice::Kind::variable: break;
    }
    return uiText::variableDeletedByAnotherProgram(name);
}

} // namespace

void GoneRecordNotice::present(AlertPresenter& alerts, QWidget* parent, ClipboardService* clipboard) const {
    AlertRequest request{titleOf(kind),
                         textOf(kind, name),
                         unsaved.empty() || clipboard == nullptr ? uiText::screensClosed : uiText::screensClosedTypedTextLost,
                         {},
                         QMessageBox::Warning};
    if (clipboard != nullptr) {
        QPointer<QWidget> anchor(parent);
        const bool anchored = parent != nullptr;
        for (std::size_t i = 0; i < unsaved.size(); ++i) {
            request.buttons.push_back(
                {unsaved[i].copyButton, AlertButtonRole::Normal, [this_ = *this, i, &alerts, anchor, anchored, clipboard] {
                     const UnsavedText& chosen = this_.unsaved[i];
                     const bool copied = chosen.isSecret ? clipboard->copySecretToClipboard(chosen.text)
                                                         : clipboard->copyToClipboard(chosen.text);
                     // The alert comes back with what is left to copy: the clipboard holds one
                     // text at a time.
                     GoneRecordNotice rest = this_;
                     if (copied) rest.unsaved.erase(rest.unsaved.begin() + static_cast<std::ptrdiff_t>(i));
                     if (rest.unsaved.empty() || (anchored && anchor == nullptr)) return;
                     rest.present(alerts, anchor, clipboard);
                 }});
        }
    }
    request.buttons.push_back({uiText::ok, AlertButtonRole::Cancel, {}});
    alerts.ask(parent, request);
}

} // namespace tolvo::app
