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
// It holds no record (those stay beside it, in records_), so a worker may read and copy it.
struct VariablesListViewModel::Member {
    QString foldedKey;
    QString title;
    std::string titleOrder; // the title in UTF-8: its bytes order as its code points
    std::string sortKey;
    std::int64_t tie = 0;
    std::string key; // the key it was placed under
};

// The members of a read, sorted, without their records: `from` gives each member's place in the read,
// whose records the GUI thread kept. For a merge, `from` counts the members merged into first, then
// the variables filed anew, and `listed` stays empty: the GUI thread notes the new places itself.
struct VariablesListViewModel::Sorted {
    std::shared_ptr<Members> members = std::make_shared<Members>();
    std::vector<std::size_t> from;
    Listing listed;
};

namespace {

std::int64_t tieOf(const Variable& variable) {
    return variable.storeKey() != 0 ? variable.storeKey() : std::numeric_limits<std::int64_t>::max();
}

} // namespace

namespace {

using Rows = std::vector<std::shared_ptr<Variable>>;

// Below this many rows a section's storage is not worth keeping for the next grouping.
constexpr std::size_t keptRowsAtLeast = 1024;
// The spare storages kept at most (the largest sections of the last grouping).
constexpr std::size_t keptStoragesAtMost = 4;

// Groups the `count` items (sorted) by title. A large section's rows go into the smallest of
// `spare` (when given) that holds them, storage that a former grouping no longer shown left.
template <class TitleOf, class VariableOf>
std::vector<VariableSection> groupByTitle(std::size_t count, TitleOf titleOf, VariableOf variableOf,
                                          std::vector<Rows>* spare = nullptr) {
    struct Entry {
        VariableSection section;
        std::size_t size = 0;
    };
    std::map<std::string, Entry> byTitle;
    // Sorted keys mostly share their neighbour's title: the section found last is tried first. Each
    // section's size is counted before it is filled, so a list of 100,000 allocates its rows once.
    const auto pass = [&](auto&& visit) {
        Entry* last = nullptr;
        const std::string* lastOrder = nullptr;
        for (std::size_t item = 0; item < count; ++item) {
            const auto& [order, title] = titleOf(item);
            if (last == nullptr || order != *lastOrder) {
                auto [entry, inserted] = byTitle.try_emplace(order);
                if (inserted) entry->second.section.title = title;
                last = &entry->second;
                lastOrder = &entry->first;
            }
            visit(*last, item);
        }
    };
    pass([](Entry& entry, std::size_t) { ++entry.size; });
    for (auto& [order, entry] : byTitle) {
        Rows& rows = entry.section.variables;
        if (spare != nullptr && entry.size >= keptRowsAtLeast) {
            auto fit = spare->end();
            for (auto storage = spare->begin(); storage != spare->end(); ++storage)
                if (storage->capacity() >= entry.size && (fit == spare->end() || storage->capacity() < fit->capacity()))
                    fit = storage;
            if (fit != spare->end()) {
                rows = std::move(*fit);
                spare->erase(fit);
            }
        }
        rows.reserve(entry.size);
    }
    pass([&](Entry& entry, std::size_t item) { entry.section.variables.push_back(variableOf(item)); });
    std::vector<VariableSection> sections;
    sections.reserve(byTitle.size());
    for (auto& [order, entry] : byTitle) sections.push_back(std::move(entry.section));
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
        kept.size(),
        [&](std::size_t item) {
            const QString title = sectionTitle(kept[item]->key());
            return std::pair<std::string, QString>(title.toStdString(), title);
        },
        [&](std::size_t item) { return kept[item]; });
    grouped.sectionTitles = titlesOf(grouped.sections);
    return grouped;
}

VariablesListViewModel::VariablesListViewModel(ModelContext& context, VariableViewModel& variables,
                                               std::shared_ptr<Project> project, std::shared_ptr<EnvironmentGroup> environment,
                                               std::unique_ptr<SingleShotTimer> flashTimer, QObject* parent)
    : QObject(parent), context_(context), storeLock_(new StoreWriteLock(context, &variables.background(), this)),
      variables_(variables), project_(std::move(project)), environment_(std::move(environment)),
      flashTimer_(flashTimer ? std::move(flashTimer) : std::make_unique<QtSingleShotTimer>()),
      contextSignals_(new ModelContextSignals(context, this)), members_(std::make_shared<Members>()) {
    connect(contextSignals_, &ModelContextSignals::changed, this, [this] {
        if (!followChanges()) return;
        regroupAndRedraw();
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
    return Member{
        folded(QString::fromStdString(key)), std::move(title), std::move(order), text::localizedStandardSortKey(key), tie, key};
}

VariablesListViewModel::Member VariablesListViewModel::makeMember(const Variable& variable) {
    return memberOf(variable.key(), tieOf(variable));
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
    sorted.members->reserve(unsorted.size());
    // Room for later merges, so none rehashes the whole listing on the GUI thread.
    sorted.listed.reserve(unsorted.size() + unsorted.size() / 4);
    for (const std::size_t index : sorted.from) {
        Member& member = unsorted[index];
        sorted.listed.emplace(listed[index].identity, std::pair(member.sortKey, member.tie));
        sorted.members->push_back(std::move(member));
    }
    return sorted;
}

namespace {

// Members order by their collation bytes, then by the fetch order.
std::tuple<const std::string&, std::int64_t> placeOf(const std::string& sortKey, std::int64_t tie) { return {sortKey, tie}; }

} // namespace

VariablesListViewModel::Sorted VariablesListViewModel::mergeListed(std::shared_ptr<const Members> base,
                                                                   std::vector<std::size_t> removed, std::vector<Listed> added) {
    const Members& old = *base;
    std::vector<Member> fresh;
    fresh.reserve(added.size());
    for (const Listed& entry : added) fresh.push_back(memberOf(entry.key, entry.tie));
    std::vector<std::size_t> order(fresh.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto before = [](const Member& a, const Member& b) { return placeOf(a.sortKey, a.tie) < placeOf(b.sortKey, b.tie); };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return before(fresh[a], fresh[b]); });
    Sorted merged;
    Members& members = *merged.members;
    const std::size_t size = old.size() - removed.size() + fresh.size();
    members.reserve(size);
    merged.from.reserve(size);
    auto out = removed.begin();
    auto next = order.begin();
    for (std::size_t i = 0; i <= old.size(); ++i) {
        // A new member goes after the members of an equal place, as one filed alone would.
        for (; next != order.end() && (i == old.size() || before(fresh[*next], old[i])); ++next) {
            merged.from.push_back(old.size() + *next);
            members.push_back(std::move(fresh[*next]));
        }
        if (i == old.size()) break;
        if (out != removed.end() && *out == i) {
            ++out;
            continue;
        }
        merged.from.push_back(i);
        members.push_back(old[i]);
    }
    return merged;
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
    std::vector<std::shared_ptr<Variable>> placed;
    // Room for later merges to grow into without moving to fresh storage.
    placed.reserve(sorted.from.size() + sorted.from.size() / 4);
    placed.resize(sorted.from.size());
    for (std::size_t i = 0; i < placed.size(); ++i) placed[i] = std::move(records[sorted.from[i]]);
    records_ = std::move(placed);
    std::swap(members_, sorted.members);
    std::swap(listed_, sorted.listed);
    memberCount_ = static_cast<int>(members_->size());
    discard(std::move(sorted.members), std::move(sorted.listed));
}

void VariablesListViewModel::adoptMerged(Sorted sorted) {
    const std::size_t kept = records_.size();
    const Members& members = *sorted.members;
    const std::vector<std::size_t>& from = sorted.from;
    // The records are moved within their own storage, the kept ones forward over those taken out,
    // then every one back to its new place: a new vector of 100,000 would cost the GUI thread its
    // fresh pages, several times the moves.
    std::size_t stayed = 0;
    for (const std::size_t place : from)
        if (place < kept && place != stayed++) records_[stayed - 1] = std::move(records_[place]);
    records_.resize(stayed);
    if (records_.capacity() < from.size()) records_.reserve(from.size() + from.size() / 4);
    records_.resize(from.size());
    for (const Variable* out : mergedOut_) listed_.erase(out);
    for (std::size_t i = from.size(); i-- > 0;) {
        if (from[i] < kept) {
            if (--stayed != i) records_[i] = std::move(records_[stayed]);
            continue;
        }
        records_[i] = std::move(resortRecords_[from[i] - kept]);
        listed_.insert_or_assign(records_[i].get(), std::pair(members[i].sortKey, members[i].tie));
    }
    resortRecords_.clear();
    mergedOut_.clear();
    std::swap(members_, sorted.members);
    memberCount_ = static_cast<int>(members_->size());
    discard(std::move(sorted.members), {});
}

void VariablesListViewModel::discard(std::shared_ptr<Members> members, Listing listed) {
    if ((!members || members->empty()) && listed.empty()) return;
    // Freeing a whole list's texts (several allocations a member, and the pages they took) costs the
    // GUI thread tens of milliseconds at 100,000; a worker frees them, storage and all.
    auto garbage = std::make_shared<std::pair<std::shared_ptr<Members>, Listing>>(std::move(members), std::move(listed));
    variables_.background().start(nullptr, [garbage] { [[maybe_unused]] const auto dropped = std::move(*garbage); }, {});
}

VariablesListViewModel::Members& VariablesListViewModel::ownMembers() {
    if (members_.use_count() > 1) members_ = std::make_shared<Members>(*members_);
    return *members_;
}

void VariablesListViewModel::reloadMembers() {
    cancelResort();
    members_ = std::make_shared<Members>();
    records_.clear();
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
    merging_ = false;
    mergedOut_.clear();
    resortFrom_ = context_.changeCount();
    resortRecords_ = std::move(records);
    variables_.background().run<Sorted>(
        this, [listed = listedOf(resortRecords_)]() mutable { return sortListed(std::move(listed)); },
        [this, generation](Sorted sorted) { finishResort(generation, std::move(sorted)); });
}

void VariablesListViewModel::startMerge(std::vector<std::size_t> out, std::vector<const Variable*> outRecords,
                                        std::vector<std::shared_ptr<Variable>> in) {
    const std::uint64_t generation = ++resortGeneration_;
    resorting_ = true;
    merging_ = true;
    resortFrom_ = context_.changeCount();
    mergedOut_ = std::move(outRecords);
    resortRecords_ = std::move(in);
    // The members are shared as they stand: none is changed in place while the worker may read them.
    variables_.background().run<Sorted>(
        this,
        [base = std::shared_ptr<const Members>(members_), removed = std::move(out), added = listedOf(resortRecords_)]() mutable {
            return mergeListed(std::move(base), std::move(removed), std::move(added));
        },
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
    if (std::exchange(merging_, false))
        adoptMerged(std::move(sorted));
    else
        adopt(std::move(sorted), std::exchange(resortRecords_, {}));
    seen_ = resortFrom_;
    followChanges();
    regroupAndRedraw();
}

void VariablesListViewModel::regroupAndRedraw() {
    regroup();
    if (!owedRedraw_.empty()) emit rowsChanged(std::exchange(owedRedraw_, {}));
}

void VariablesListViewModel::cancelResort() {
    resorting_ = false;
    opening_ = false;
    merging_ = false;
    ++resortGeneration_;
    resortRecords_.clear();
    mergedOut_.clear();
}

bool VariablesListViewModel::followChanges() {
    if (isRecordGone()) {
        cancelResort();
        const bool had = !members_->empty() || memberCount_ != 0;
        members_ = std::make_shared<Members>();
        records_.clear();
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
    if (!complete) {
        // The journal no longer reaches back to the last look: anything may have changed.
        startResort(listedVariables());
        return false;
    }
    const std::string projectID = project_->id().uuidString();
    const std::string environmentID = environment_->id().uuidString();
    // Where each touched variable leaves the members (`out`, the places; `outRecords`, every one
    // listed before) and which join them (`in`); one whose key and order stayed is only drawn again.
    const Members& members = *members_;
    std::vector<std::size_t> out;
    std::vector<const Variable*> outRecords;
    std::vector<std::shared_ptr<Variable>> in;
    std::vector<Uuid> redrawn;
    for (auto& variable : touched) {
        const bool listedNow =
            variable->modelContext() == &context_ && !variable->isDeleted() && isMember(*variable, projectID, environmentID);
        const auto listed = listed_.find(variable.get());
        if (listed == listed_.end()) {
            if (listedNow) in.push_back(std::move(variable));
            continue; // the variables of other lists play no part
        }
        // Found by the place it was filed under, then by identity among equal places.
        const auto& [sortKey, tie] = listed->second;
        auto at = static_cast<std::size_t>(std::lower_bound(members.begin(), members.end(), placeOf(sortKey, tie),
                                                            [](const Member& member, const auto& place) {
                                                                return placeOf(member.sortKey, member.tie) < place;
                                                            }) -
                                           members.begin());
        while (at < members.size() && records_[at] != variable) ++at;
        if (listedNow && at < members.size() && members[at].key == variable->key() && members[at].tie == tieOf(*variable)) {
            redrawn.push_back(variable->id()); // same place: the row is drawn again with its new texts
            continue;
        }
        if (at < members.size()) out.push_back(at);
        outRecords.push_back(variable.get());
        if (listedNow) {
            owedRedraw_.push_back(variable->id());
            in.push_back(std::move(variable));
        }
    }
    if (outRecords.empty() && in.empty()) {
        if (!redrawn.empty()) emit rowsChanged(redrawn);
        return renamed;
    }
    std::sort(out.begin(), out.end());
    if ((out.size() + in.size()) * (members.size() + in.size()) > followedMovesAtMost) {
        // So many members come, go or move that filing each costs more than one pass over them all.
        startMerge(std::move(out), std::move(outRecords), std::move(in));
        return false;
    }
    Members& own = ownMembers();
    for (auto place = out.rbegin(); place != out.rend(); ++place) {
        own.erase(own.begin() + static_cast<std::ptrdiff_t>(*place));
        records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(*place));
    }
    for (const Variable* record : outRecords) listed_.erase(record);
    for (auto& variable : in) {
        Member member = makeMember(*variable);
        const auto place = std::upper_bound(own.begin(), own.end(), member, [](const Member& a, const Member& b) {
            return placeOf(a.sortKey, a.tie) < placeOf(b.sortKey, b.tie);
        });
        const auto index = place - own.begin();
        listed_.insert_or_assign(variable.get(), std::pair(member.sortKey, member.tie));
        own.insert(place, std::move(member));
        records_.insert(records_.begin() + index, std::move(variable));
    }
    memberCount_ = static_cast<int>(own.size());
    return true;
}

void VariablesListViewModel::regroup() {
    const QString search = folded(searchText_);
    const Members& members = *members_;
    std::vector<std::size_t> kept;
    if (!search.isEmpty())
        for (std::size_t i = 0; i < members.size(); ++i)
            if (members[i].foldedKey.contains(search)) kept.push_back(i);
    const auto memberAt = [&](std::size_t item) { return search.isEmpty() ? item : kept[item]; };
    // The sections' rows are made from storage the grouping no longer shown leaves behind when its
    // last holder lets go of it (GUI thread): fresh storage for 100,000 rows costs the GUI thread
    // several times more in first touches of its pages than filling it.
    auto grouped =
        std::shared_ptr<GroupedVariables>(new GroupedVariables, [spare = std::weak_ptr(spareRows_)](GroupedVariables* done) {
            if (const auto storages = spare.lock())
                for (VariableSection& section : done->sections)
                    if (section.variables.capacity() >= keptRowsAtLeast && storages->size() < keptStoragesAtMost) {
                        section.variables.clear();
                        storages->push_back(std::move(section.variables));
                    }
            delete done;
        });
    grouped->sections = groupByTitle(
        search.isEmpty() ? members.size() : kept.size(),
        [&](std::size_t item) {
            const Member& member = members[memberAt(item)];
            return std::pair<const std::string&, const QString&>(member.titleOrder, member.title);
        },
        [&](std::size_t item) { return records_[memberAt(item)]; }, spareRows_.get());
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
