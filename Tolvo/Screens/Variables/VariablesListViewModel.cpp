#include "Tolvo/Screens/Variables/VariablesListViewModel.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <numeric>
#include <tuple>
#include <unordered_set>
#include <utility>

#include <QTextBoundaryFinder>

#include "TolvoCore/Common/UnicodeText.hpp"
#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "Tolvo/Screens/Variables/VariableSorting.hpp"
#include "Tolvo/Screens/Variables/VariableText.hpp"
#include "Tolvo/Screens/Variables/VariableViewModel.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Services/StoreWriteLock.hpp"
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

// A listed variable with what the search and the grouping need, worked out when it joins the list or
// its key changes. `sortKey` then `tie` is its place: the collation bytes sortVariablesByKey orders by,
// and among equal keys the order a fetch gives (saved rows by their store key, unsaved ones last).
struct VariablesListViewModel::Member {
    std::shared_ptr<Variable> variable;
    QString foldedKey;
    QString title;
    std::string titleOrder; // the title in UTF-8: its bytes order as its code points
    std::string sortKey;
    std::int64_t tie = 0;
    std::string key; // the key it was placed under
};

// The members of a read, sorted, without their records: `from` gives each member's place in the read,
// whose records the GUI thread kept.
struct VariablesListViewModel::Sorted {
    std::vector<Member> members;
    std::vector<std::size_t> from;
    Listing listed;
};

namespace {

std::int64_t tieOf(const Variable& variable) {
    return variable.storeKey() != 0 ? variable.storeKey() : std::numeric_limits<std::int64_t>::max();
}

} // namespace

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
    : QObject(parent), context_(context), storeLock_(new StoreWriteLock(context, &variables.background(), this)),
      variables_(variables), project_(std::move(project)), environment_(std::move(environment)),
      flashTimer_(flashTimer ? std::move(flashTimer) : std::make_unique<QtSingleShotTimer>()),
      contextSignals_(new ModelContextSignals(context, this)) {
    connect(contextSignals_, &ModelContextSignals::changed, this, [this] {
        if (!followChanges()) return;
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

VariablesListViewModel::Member VariablesListViewModel::memberOf(const std::string& key, std::int64_t tie) {
    QString title = sectionTitle(key);
    std::string order = title.toStdString();
    return Member{nullptr,
                  folded(QString::fromStdString(key)),
                  std::move(title),
                  std::move(order),
                  text::localizedStandardSortKey(key),
                  tie,
                  key};
}

VariablesListViewModel::Member VariablesListViewModel::makeMember(std::shared_ptr<Variable> variable) {
    Member member = memberOf(variable->key(), tieOf(*variable));
    member.variable = std::move(variable);
    return member;
}

std::vector<VariablesListViewModel::Listed>
VariablesListViewModel::listedOf(const std::vector<std::shared_ptr<Variable>>& records) {
    std::vector<Listed> listed;
    listed.reserve(records.size());
    for (const auto& variable : records) listed.push_back(Listed{variable->key(), tieOf(*variable), variable.get()});
    return listed;
}

VariablesListViewModel::Sorted VariablesListViewModel::sortListed(std::vector<Listed> listed) {
    std::vector<Member> unsorted;
    unsorted.reserve(listed.size());
    for (const Listed& entry : listed) unsorted.push_back(memberOf(entry.key, entry.tie));
    Sorted sorted;
    sorted.from.resize(unsorted.size());
    std::iota(sorted.from.begin(), sorted.from.end(), std::size_t{0});
    // The order of sortVariablesByKey: stable on the read's order, which the tie reproduces.
    std::stable_sort(sorted.from.begin(), sorted.from.end(),
                     [&](std::size_t a, std::size_t b) { return unsorted[a].sortKey < unsorted[b].sortKey; });
    sorted.members.reserve(unsorted.size());
    sorted.listed.reserve(unsorted.size());
    for (const std::size_t index : sorted.from) {
        Member& member = unsorted[index];
        sorted.listed.emplace(listed[index].identity, std::pair(member.sortKey, member.tie));
        sorted.members.push_back(std::move(member));
    }
    return sorted;
}

std::vector<std::shared_ptr<Variable>> VariablesListViewModel::listedVariables() {
    const std::string projectID = project_->id().uuidString();
    const std::string environmentID = environment_->id().uuidString();
    // The variables naming the project (its list, read on first use), not every variable of the store.
    std::vector<std::shared_ptr<Variable>> listed = context_.fetchWhereText<Variable>(Variable::Key::projectID, projectID);
    std::erase_if(listed, [&](const auto& variable) { return !isMember(*variable, projectID, environmentID); });
    return listed;
}

void VariablesListViewModel::adopt(Sorted sorted, std::vector<std::shared_ptr<Variable>> records) {
    for (std::size_t i = 0; i < sorted.members.size(); ++i) sorted.members[i].variable = std::move(records[sorted.from[i]]);
    std::swap(members_, sorted.members);
    std::swap(listed_, sorted.listed);
    memberCount_ = static_cast<int>(members_.size());
    discard(std::move(sorted.members), std::move(sorted.listed));
}

void VariablesListViewModel::discard(std::vector<Member> members, Listing listed) {
    if (members.empty() && listed.empty()) return;
    // Freeing a whole list's texts (several allocations a member) costs the GUI thread tens of
    // milliseconds at 100,000; a worker frees them. The records are let go of here first: they are
    // the GUI thread's.
    for (Member& member : members) member.variable.reset();
    auto garbage = std::make_shared<std::pair<std::vector<Member>, Listing>>(std::move(members), std::move(listed));
    variables_.background().start(nullptr,
                                  [garbage] {
                                      garbage->first = {};
                                      garbage->second = {};
                                  },
                                  {});
}

void VariablesListViewModel::reloadMembers() {
    cancelResort();
    members_.clear();
    listed_.clear();
    memberCount_ = 0;
    seen_ = context_.changeCount();
    if (isRecordGone()) return;
    std::vector<std::shared_ptr<Variable>> records = listedVariables();
    // What the read brought into memory is listed already.
    seen_ = context_.changeCount();
    if (records.size() > sortedAtOnce) {
        opening_ = true;
        startResort(std::move(records));
        return;
    }
    Sorted sorted = sortListed(listedOf(records));
    adopt(std::move(sorted), std::move(records));
}

void VariablesListViewModel::startResort(std::vector<std::shared_ptr<Variable>> records) {
    const std::uint64_t generation = ++resortGeneration_;
    resorting_ = true;
    resortFrom_ = context_.changeCount();
    resortRecords_ = std::move(records);
    variables_.background().run<Sorted>(
        this, [listed = listedOf(resortRecords_)]() mutable { return sortListed(std::move(listed)); },
        [this, generation](Sorted sorted) { finishResort(generation, std::move(sorted)); });
}

void VariablesListViewModel::finishResort(std::uint64_t generation, Sorted sorted) {
    if (!resorting_ || generation != resortGeneration_) return;
    if (isRecordGone()) {
        cancelResort();
        return;
    }
    // What landed while the worker sorted is folded in from the journal; when that no longer reaches
    // back to the copy, or brought more than it always reaches, the sorted list is already stale and
    // the list is read again.
    std::size_t since = 0;
    if (!context_.touchedSince(resortFrom_, [&](PersistentModel&) { ++since; }) || since > ModelContext::touchedReach) {
        startResort(listedVariables());
        return;
    }
    resorting_ = false;
    opening_ = false;
    adopt(std::move(sorted), std::exchange(resortRecords_, {}));
    seen_ = resortFrom_;
    followChanges();
    regroup();
}

void VariablesListViewModel::cancelResort() {
    resorting_ = false;
    opening_ = false;
    ++resortGeneration_;
    resortRecords_.clear();
}

namespace {

// Members order by their collation bytes, then by the fetch order.
std::tuple<const std::string&, std::int64_t> placeOf(const std::string& sortKey, std::int64_t tie) { return {sortKey, tie}; }

} // namespace

bool VariablesListViewModel::followChanges() {
    if (isRecordGone()) {
        cancelResort();
        const bool had = !members_.empty() || memberCount_ != 0;
        members_.clear();
        listed_.clear();
        memberCount_ = 0;
        seen_ = context_.changeCount();
        return had;
    }
    // The sorted list on its way is brought up to date when it arrives; until then the rows stay.
    if (resorting_) return false;
    if (seen_ == context_.changeCount()) return false;
    // Only the variables the context touched since the last look can have joined, left or moved in
    // this list; a change elsewhere in the store costs this list a look at the journal, nothing more.
    std::vector<std::shared_ptr<Variable>> touched;
    std::unordered_set<const Variable*> once;
    bool renamed = false; // the environment: the page's title follows its name
    const bool complete = context_.touchedSince(seen_, [&](PersistentModel& record) {
        if (&record == environment_.get()) renamed = true;
        if (&record.entity() != &Variable::schemaMetadata()) return;
        auto variable = std::static_pointer_cast<Variable>(record.shared_from_this());
        if (once.insert(variable.get()).second) touched.push_back(std::move(variable));
    });
    seen_ = context_.changeCount();
    const std::string projectID = project_->id().uuidString();
    const std::string environmentID = environment_->id().uuidString();
    const auto listedNowAt = [&](const Variable& variable) {
        return variable.modelContext() == &context_ && !variable.isDeleted() && isMember(variable, projectID, environmentID);
    };
    if (complete) // the variables of other lists play no part
        std::erase_if(touched,
                      [&](const auto& variable) { return !listed_.contains(variable.get()) && !listedNowAt(*variable); });
    if (!complete || touched.size() > ModelContext::touchedReach || touched.size() * members_.size() > followedMovesAtMost) {
        // The journal no longer reaches back to the last look (anything may have changed), or so many
        // members come, go or move that one sort costs less than filing each.
        startResort(listedVariables());
        return false;
    }
    bool changed = false;
    std::vector<Uuid> redrawn;
    for (const auto& variable : touched) {
        const bool listedNow = listedNowAt(*variable);
        const bool wasListed = listed_.contains(variable.get());
        auto at = members_.end();
        if (wasListed) {
            // Found by the place it was filed under, then by identity among equal places.
            const auto& [sortKey, tie] = listed_.at(variable.get());
            at = std::lower_bound(
                members_.begin(), members_.end(), placeOf(sortKey, tie),
                [](const Member& member, const auto& place) { return placeOf(member.sortKey, member.tie) < place; });
            while (at != members_.end() && at->variable != variable) ++at;
        }
        if (wasListed && listedNow && at != members_.end() && at->key == variable->key() && at->tie == tieOf(*variable)) {
            redrawn.push_back(variable->id()); // same place: the row is drawn again with its new texts
            continue;
        }
        if (wasListed && at != members_.end()) {
            members_.erase(at);
            listed_.erase(variable.get());
        }
        if (listedNow) {
            Member member = makeMember(variable);
            const auto place = std::upper_bound(members_.begin(), members_.end(), member, [](const Member& a, const Member& b) {
                return placeOf(a.sortKey, a.tie) < placeOf(b.sortKey, b.tie);
            });
            listed_.insert_or_assign(variable.get(), std::pair(member.sortKey, member.tie));
            members_.insert(place, std::move(member));
        }
        changed = true;
    }
    memberCount_ = static_cast<int>(members_.size());
    if (!changed && !redrawn.empty()) emit rowsChanged(redrawn);
    return changed || renamed;
}

void VariablesListViewModel::regroup() {
    const QString search = folded(searchText_);
    std::vector<const Member*> kept;
    kept.reserve(members_.size());
    for (const Member& member : members_)
        if (search.isEmpty() || member.foldedKey.contains(search)) kept.push_back(&member);
    auto grouped = std::make_shared<GroupedVariables>();
    grouped->sections = groupByTitle(
        kept,
        [](const Member* member) { return std::pair<const std::string&, const QString&>(member->titleOrder, member->title); },
        [](const Member* member) { return member->variable; });
    grouped->sectionTitles = titlesOf(grouped->sections);
    grouped->environmentCount = memberCount_;
    grouped_ = std::move(grouped);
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

void VariablesListViewModel::deleteRequestedVariable(std::function<void(const VariableViewModel::DeleteOutcome&)> done) {
    const std::shared_ptr<Variable> pending = std::exchange(variableToDelete_, nullptr);
    const auto answer = [done](const VariableViewModel::DeleteOutcome& outcome) {
        if (done) done(outcome);
    };
    if (!pending) return answer({true, {}});
    const bool asked = storeLock_->whenHeld([this, pending, answer](StoreWriteLock::Held lock) {
        answer(lock ? variables_.deleteVariable(pending, context_)
                    : VariableViewModel::DeleteOutcome{false, lock.error().toStdString()});
    });
    // Another deletion still waits for the store's lock: this one is dropped, as if not confirmed.
    if (!asked) answer({false, {}});
}

} // namespace tolvo::app
