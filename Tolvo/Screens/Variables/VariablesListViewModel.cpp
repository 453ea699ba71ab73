#include "Tolvo/Screens/Variables/VariablesListViewModel.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include <QTextBoundaryFinder>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "Tolvo/Screens/Variables/VariableSorting.hpp"
#include "Tolvo/Screens/Variables/VariableText.hpp"
#include "Tolvo/Screens/Variables/VariableViewModel.hpp"
#include "Tolvo/UI/ModelContextSignals.hpp"

namespace tolvo::app {

namespace {

QString folded(const QString& text) { return text.normalized(QString::NormalizationForm_C).toCaseFolded(); }

bool isMember(const Variable& variable, const std::string& projectID, const std::string& environmentID) {
    // Plain text tests, as the list has always listed them: an exact identifier, and the environment
    // found anywhere in the set's text.
    return variable.projectID() == projectID && variable.environmentIDs().find(environmentID) != std::string::npos;
}

} // namespace

// A listed variable with what the search and the grouping need, worked out once per store change.
struct VariablesListViewModel::Member {
    std::shared_ptr<Variable> variable;
    QString foldedKey;
    QString title;
    std::string titleOrder; // the title in UTF-8: its bytes order as its code points
};

namespace {

template <class Item, class TitleOf, class VariableOf>
std::vector<VariableSection> groupByTitle(const std::vector<Item>& sorted, TitleOf titleOf, VariableOf variableOf) {
    std::map<std::string, VariableSection> byTitle;
    for (const Item& item : sorted) {
        const auto& [order, title] = titleOf(item);
        auto [entry, inserted] = byTitle.try_emplace(order);
        if (inserted) entry->second.title = title;
        entry->second.variables.push_back(variableOf(item));
    }
    std::vector<VariableSection> sections;
    sections.reserve(byTitle.size());
    for (auto& [order, section] : byTitle) sections.push_back(std::move(section));
    return sections;
}

QStringList titlesOf(const std::vector<VariableSection>& sections) {
    QStringList titles;
    titles.reserve(static_cast<qsizetype>(sections.size()));
    for (const auto& section : sections) titles << section.title;
    return titles;
}

} // namespace

QString sectionTitle(const std::string& key) {
    if (key.empty()) return {};
    const QString text = QString::fromStdString(key);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = graphemes.toNextBoundary();
    const QString first = text.left(end > 0 ? end : 1);
    return first.toUpper().normalized(QString::NormalizationForm_C);
}

bool keyMatchesSearch(const QString& key, const QString& searchText) {
    return searchText.isEmpty() || folded(key).contains(folded(searchText));
}

GroupedVariables makeSections(const std::vector<std::shared_ptr<Variable>>& variables, const std::string& projectID,
                              const std::string& environmentID, const QString& searchText) {
    GroupedVariables grouped;
    std::vector<std::shared_ptr<Variable>> kept;
    for (const auto& variable : variables) {
        if (!isMember(*variable, projectID, environmentID)) continue;
        ++grouped.environmentCount;
        if (keyMatchesSearch(QString::fromStdString(variable->key()), searchText)) kept.push_back(variable);
    }
    sortVariablesByKey(kept);
    grouped.sections = groupByTitle(
        kept,
        [](const std::shared_ptr<Variable>& variable) {
            const QString title = sectionTitle(variable->key());
            return std::pair<std::string, QString>(title.toStdString(), title);
        },
        [](const std::shared_ptr<Variable>& variable) { return variable; });
    grouped.sectionTitles = titlesOf(grouped.sections);
    return grouped;
}

VariablesListViewModel::VariablesListViewModel(ModelContext& context, VariableViewModel& variables,
                                               std::shared_ptr<Project> project, std::shared_ptr<EnvironmentGroup> environment,
                                               std::unique_ptr<SingleShotTimer> flashTimer, QObject* parent)
    : QObject(parent), context_(context), variables_(variables), project_(std::move(project)),
      environment_(std::move(environment)),
      flashTimer_(flashTimer ? std::move(flashTimer) : std::make_unique<QtSingleShotTimer>()),
      contextSignals_(new ModelContextSignals(context, this)) {
    connect(contextSignals_, &ModelContextSignals::changed, this, [this] {
        reloadMembers();
        regroup();
    });
    reloadMembers();
    regroup();
}

VariablesListViewModel::~VariablesListViewModel() = default;

QString VariablesListViewModel::title() const { return environment_ ? QString::fromStdString(environment_->name()) : QString(); }

void VariablesListViewModel::setSearchText(const QString& text) {
    if (text == searchText_) return;
    searchText_ = text;
    regroup();
}

bool VariablesListViewModel::isRecordGone() const {
    const auto gone = [](const PersistentModel* record) {
        return record == nullptr || record->isDeleted() || record->modelContext() == nullptr;
    };
    return gone(project_.get()) || gone(environment_.get());
}

void VariablesListViewModel::reloadMembers() {
    members_.clear();
    memberCount_ = 0;
    if (isRecordGone()) return;
    const std::string projectID = project_->id().uuidString();
    const std::string environmentID = environment_->id().uuidString();
    FetchDescriptor<Variable> descriptor;
    descriptor.predicate = [&](const Variable& variable) { return isMember(variable, projectID, environmentID); };
    std::vector<std::shared_ptr<Variable>> listed = context_.fetch(descriptor);
    sortVariablesByKey(listed);
    members_.reserve(listed.size());
    for (auto& variable : listed) {
        const QString key = QString::fromStdString(variable->key());
        QString title = sectionTitle(variable->key());
        std::string order = title.toStdString();
        members_.push_back(Member{std::move(variable), folded(key), std::move(title), std::move(order)});
    }
    memberCount_ = static_cast<int>(members_.size());
}

void VariablesListViewModel::regroup() {
    const QString search = folded(searchText_);
    std::vector<const Member*> kept;
    kept.reserve(members_.size());
    for (const Member& member : members_)
        if (search.isEmpty() || member.foldedKey.contains(search)) kept.push_back(&member);
    grouped_.sections = groupByTitle(
        kept,
        [](const Member* member) { return std::pair<const std::string&, const QString&>(member->titleOrder, member->title); },
        [](const Member* member) { return member->variable; });
    grouped_.sectionTitles = titlesOf(grouped_.sections);
    grouped_.environmentCount = memberCount_;
    emit sectionsChanged();
}

VariableRoute VariablesListViewModel::addVariableRoute() const {
    return VariableRoute::variableEditor(project_, environment_, nullptr);
}

VariableRoute VariablesListViewModel::editVariableRoute(const std::shared_ptr<Variable>& variable) const {
    return VariableRoute::variableEditor(project_, environment_, variable);
}

VariableRoute VariablesListViewModel::importRoute() const { return VariableRoute::importVariables(project_, environment_); }

VariableRoute VariablesListViewModel::exportRoute() const { return VariableRoute::exportVariables(project_, environment_); }

EnvironmentRoute VariablesListViewModel::environmentEditorRoute() const {
    return EnvironmentRoute::environmentEditor(project_, environment_);
}

void VariablesListViewModel::copyVariable(const std::shared_ptr<Variable>& variable) {
    if (!variable) return;
    const Uuid id = variable->id();
    variables_.copyValue(*variable, [this, id](VariableViewModel::CopyOutcome outcome) {
        CopyFlash flash = CopyFlash::none;
        switch (outcome) {
        case VariableViewModel::CopyOutcome::copied: flash = CopyFlash::copied; break;
        case VariableViewModel::CopyOutcome::unreadable: flash = CopyFlash::failed; break;
        case VariableViewModel::CopyOutcome::superseded:
        case VariableViewModel::CopyOutcome::refused: return;
        }
        setFlash(id, flash);
        // One timer: a later copy restarts it, so an earlier copy's end never clears a newer note.
        flashTimer_->start(copiedFlashDuration, [this, id] {
            if (flashedVariableId_ == id) setFlash(std::nullopt, CopyFlash::none);
        });
    });
}

void VariablesListViewModel::setFlash(std::optional<Uuid> id, CopyFlash flash) {
    if (id == flashedVariableId_ && flash == flash_) return;
    std::vector<Uuid> touched;
    if (flashedVariableId_) touched.push_back(*flashedVariableId_);
    if (id && id != flashedVariableId_) touched.push_back(*id);
    flashedVariableId_ = id;
    flash_ = id ? flash : CopyFlash::none;
    emit rowsChanged(touched);
}

QString VariablesListViewModel::deleteMessage(const Variable& variable) {
    return variableText::deleteVariableMessage(QString::fromStdString(variable.key()), variable.isShared());
}

void VariablesListViewModel::requestDelete(const std::shared_ptr<Variable>& variable) { variableToDelete_ = variable; }

void VariablesListViewModel::cancelDelete() { variableToDelete_.reset(); }

bool VariablesListViewModel::deleteRequestedVariable(QString* error) {
    const std::shared_ptr<Variable> pending = std::exchange(variableToDelete_, nullptr);
    if (!pending) return true;
    const VariableViewModel::DeleteOutcome outcome = variables_.deleteVariable(pending, context_);
    if (!outcome.deleted && error != nullptr) *error = QString::fromStdString(outcome.errorMessage);
    return outcome.deleted;
}

} // namespace tolvo::app
