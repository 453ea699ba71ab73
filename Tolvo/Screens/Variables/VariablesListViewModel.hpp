#pragma once

#include <chrono>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "TolvoCore/Common/Uuid.hpp"
#include "Tolvo/Services/NavigationRoutes.hpp"
#include "Tolvo/Screens/Variables/VariableRow.hpp"
#include "Tolvo/Screens/Variables/VariableViewModel.hpp"
#include "Tolvo/Services/SingleShotTimer.hpp"

namespace tolvo {
class EnvironmentGroup;
class ModelContext;
class Project;
class Variable;
} // namespace tolvo

namespace tolvo::app {

struct AppServices;
class ModelContextSignals;
class StoreWriteLock;

// One lettered section of the variables list.
struct VariableSection {
    QString title;
    std::vector<std::shared_ptr<Variable>> variables;
};

// What the variables list shows of one environment: its sections in order, their titles, and how
// many variables the environment has before the search narrows them.
struct GroupedVariables {
    std::vector<VariableSection> sections;
    QStringList sectionTitles;
    int environmentCount = 0;
};

// The section a key is filed under: its first character (a whole grapheme, so "é" written with a
// combining accent stays one), upper-cased without regard to the user's locale ("ß" gives "SS"),
// in composed form. An empty key gives the empty title.
QString sectionTitle(const std::string& key);

// Whether `key` contains `searchText`, ignoring letter case; composed and decomposed accents match.
bool keyMatchesSearch(const QString& key, const QString& searchText);

// The variables of one environment as the list shows them. Members are the variables whose project
// identifier text is exactly `projectID` and whose environment-set text contains `environmentID`
// (the relationship plays no part, so a variable waiting for its identifier repair is listed
// nowhere). A non-empty search keeps the keys containing it (only the key is searched). The rest is
// sorted by key (sortVariablesByKey) and filed into sections by sectionTitle(), the sections
// ordered by their titles' code points ("9" before "A", "Z" before "_", "_" before "É").
GroupedVariables makeSections(const std::vector<std::shared_ptr<Variable>>& variables, const std::string& projectID,
                              const std::string& environmentID, const QString& searchText);

// The variables list of one environment without widgets. It follows the store (saves, rollbacks and
// other programs' commits regroup it), narrows it by the search text, copies with a two-second
// note on the copied row ("Copied", or "Could Not Copy" for a secret that could not be read), and
// deletes after a confirmation, saved at once.
//
// Sorting is done when the store changes, not at every keystroke: a search only filters the sorted
// members and regroups them. A store change costs what it touched: the variables the context's
// journal names since the last look are taken out of the sorted members and put back in their
// places (a change elsewhere costs nothing more); the whole list is read again only when the journal
// no longer reaches back that far. That read copies each member's key and store order on the GUI
// thread and leaves the collation and the sort to a worker (`VariableViewModel::background()`); the
// list keeps its rows meanwhile and takes the sorted list in one change once it arrives, with what
// the journal recorded since the copy folded in (or reads again when that no longer reaches back).
// Many changes the journal does name (another program's large commit) go to a worker the same way,
// but only they are copied: the worker sorts them and merges them into the members as they stand
// (shared with it, never changed while it reads them) in one pass.
// Opening sorts at once a list of up to `sortedAtOnce` variables (a few milliseconds); a longer one
// is sorted the same way on a worker, the list showing no rows until it arrives. GUI thread only.
class VariablesListViewModel : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds copiedFlashDuration{2};
    static constexpr std::size_t sortedAtOnce = 2000;
    // Filing a changed variable moves the members after its place; past this many moves in one look
    // (about 2,000 changes in a list of 2,000, 40 in one of 100,000), the changes are merged into the
    // members on a worker instead.
    static constexpr std::size_t followedMovesAtMost = 4'000'000;

    // `flashTimer` ends the copy note (a Qt timer when none). The context and `variables` must
    // outlive the view model.
    VariablesListViewModel(ModelContext& context, VariableViewModel& variables, std::shared_ptr<Project> project,
                           std::shared_ptr<EnvironmentGroup> environment, std::unique_ptr<SingleShotTimer> flashTimer = nullptr,
                           QObject* parent = nullptr);
    ~VariablesListViewModel() override;

    const std::shared_ptr<Project>& project() const { return project_; }
    const std::shared_ptr<EnvironmentGroup>& environment() const { return environment_; }
    // The environment's name as stored.
    QString title() const;

    const QString& searchText() const { return searchText_; }
    void setSearchText(const QString& text);

    const GroupedVariables& grouped() const { return *grouped_; }
    // The same, never changed once made: a regroup makes a new one, so a holder (the list model)
    // keeps what it shows while it compares it with the next.
    const std::shared_ptr<const GroupedVariables>& groupedSnapshot() const { return grouped_; }
    const std::vector<VariableSection>& sections() const { return grouped_->sections; }
    const QStringList& sectionTitles() const { return grouped_->sectionTitles; }
    int environmentCount() const { return grouped_->environmentCount; }
    // The environment has no variable at all (whatever the search).
    bool showsEmptyState() const { return !opening_ && grouped_->environmentCount == 0; }
    // It has some, but the search matches none.
    bool showsNoResults() const { return !opening_ && grouped_->environmentCount > 0 && grouped_->sections.empty(); }
    // A long list is being sorted as it opens: it shows no rows yet, and neither the empty state nor
    // the no-results view.
    bool isOpening() const { return opening_; }
    // "Export..." needs something shown.
    bool canExport() const { return !grouped_->sections.empty(); }

    // The project or the environment is gone (deleted here or by another program).
    bool isRecordGone() const;

    // Routes of the screens this list opens.
    VariableRoute addVariableRoute() const;
    VariableRoute editVariableRoute(const std::shared_ptr<Variable>& variable) const;
    VariableRoute importRoute() const;
    VariableRoute exportRoute() const;
    EnvironmentRoute environmentEditorRoute() const;

    // The variable whose row shows "Copied", if any.
    std::optional<Uuid> copiedVariableId() const { return flash_ == CopyFlash::copied ? flashedVariableId_ : std::nullopt; }
    // The copy note the row of `id` shows (none for every row but the last one copied, for two seconds).
    CopyFlash flashOf(const Uuid& id) const { return flashedVariableId_ == id ? flash_ : CopyFlash::none; }
    // Copies the variable's value (a secret read off the GUI thread). Once copied, its row shows
    // "Copied" for two seconds; a secret that could not be read copies nothing, leaves the clipboard
    // as it was and shows "Could Not Copy" there for the same two seconds instead. A later copy moves
    // the note at once.
    void copyVariable(const std::shared_ptr<Variable>& variable);

    // The confirmation's message for `variable`: it says when the variable is shared.
    static QString deleteMessage(const Variable& variable);
    const std::shared_ptr<Variable>& variableToDelete() const { return variableToDelete_; }
    void requestDelete(const std::shared_ptr<Variable>& variable);
    void cancelDelete();
    // Deletes the pending variable and saves at once (its secret goes after the save), taking the
    // store's write lock without the window waiting for it. `done` gets the outcome, at once or once
    // another program let go of the lock: not deleted, with the reason, when the save failed (rolled
    // back); deleted when nothing was pending.
    void deleteRequestedVariable(std::function<void(const VariableViewModel::DeleteOutcome&)> done = {});
    const StoreWriteLock& storeLock() const { return *storeLock_; }

signals:
    // Sections, titles or counts changed (a search, or the store).
    void sectionsChanged();
    // The rows of these variables must be redrawn (the copy note moved or ended).
    void rowsChanged(const std::vector<tolvo::Uuid>& ids);

private:
    struct Member;
    using Members = std::vector<Member>;
    struct Sorted;
    // What the sort needs of one variable, copied on the GUI thread: a worker never sees a record.
    struct Listed {
        std::string key;
        std::int64_t tie = 0;
        const Variable* identity = nullptr; // compared, never followed
    };
    static Member makeMember(const Variable& variable);
    static Member memberOf(const std::string& key, std::int64_t tie);
    static std::vector<Listed> listedOf(const std::vector<std::shared_ptr<Variable>>& records);
    // Any thread.
    static Sorted sortListed(std::vector<Listed> listed);
    // The members of `base` but those at the `removed` places (ascending), with `added` filed in.
    // Any thread.
    static Sorted mergeListed(std::shared_ptr<const Members> base, std::vector<std::size_t> removed, std::vector<Listed> added);
    // The environment's variables as the store holds them now.
    std::vector<std::shared_ptr<Variable>> listedVariables();
    // Each member's place in members_ (its collation bytes and tie), by variable.
    using Listing = std::unordered_map<const Variable*, std::pair<std::string, std::int64_t>>;
    void adopt(Sorted sorted, std::vector<std::shared_ptr<Variable>> records);
    void adoptMerged(Sorted sorted);
    void discard(std::shared_ptr<Members> members, Listing listed);
    // The members, for a change in place: copied first when a worker still reads them.
    Members& ownMembers();
    void reloadMembers();
    // Sorts `records` (the list as read now) on a worker; the members stay as they are until it arrives.
    void startResort(std::vector<std::shared_ptr<Variable>> records);
    // Files `touched` (variables the journal named, listed before or now) on a worker: out of their
    // old places, into their new ones; the members stay as they are until it arrives.
    // `out`: their members' places (ascending), `outRecords`: every one listed before; `in`: the listed now.
    void startMerge(std::vector<std::size_t> out, std::vector<const Variable*> outRecords,
                    std::vector<std::shared_ptr<Variable>> in);
    void finishResort(std::uint64_t generation, Sorted sorted);
    void cancelResort();
    // Brings the members up to the context's journal; true when the sections must be made again.
    bool followChanges();
    void regroup();
    // regroup(), then the rows owed a redraw are drawn again.
    void regroupAndRedraw();
    void setFlash(std::optional<Uuid> id, CopyFlash flash);

    ModelContext& context_;
    StoreWriteLock* storeLock_;
    VariableViewModel& variables_;
    std::shared_ptr<Project> project_;
    std::shared_ptr<EnvironmentGroup> environment_;
    std::unique_ptr<SingleShotTimer> flashTimer_;
    ModelContextSignals* contextSignals_;
    // Shared with a worker that merges changes into them: replaced, never changed, while it may read.
    std::shared_ptr<Members> members_;
    std::vector<std::shared_ptr<Variable>> records_; // records_[i] is the variable of (*members_)[i]
    Listing listed_;
    std::uint64_t seen_ = 0; // the context's change count the members are up to
    // A sort on a worker: the records of its copy (kept here, on the GUI thread), the change count
    // the copy was taken at, and which read it is (a later read or a gone record drops older ones).
    // For a merge, the records are those filed anew, and `mergedOut_` those taken out of their places.
    bool resorting_ = false;
    bool opening_ = false; // the first sort is that one
    bool merging_ = false;
    std::vector<std::shared_ptr<Variable>> resortRecords_;
    std::vector<const Variable*> mergedOut_;
    // Rows filed anew that were listed before: the list model finds the same record at a place it
    // knows and sees no change, so they are drawn again once the grouping is made (a rename that
    // keeps the row's place would show its old key until then).
    std::vector<Uuid> owedRedraw_;
    std::uint64_t resortFrom_ = 0;
    std::uint64_t resortGeneration_ = 0;
    int memberCount_ = 0;
    QString searchText_;
    // Row storage of groupings no longer shown, for the next one (see regroup()).
    std::shared_ptr<std::vector<std::vector<std::shared_ptr<Variable>>>> spareRows_ =
        std::make_shared<std::vector<std::vector<std::shared_ptr<Variable>>>>();
    std::shared_ptr<const GroupedVariables> grouped_ = std::make_shared<const GroupedVariables>();
    std::optional<Uuid> flashedVariableId_;
    CopyFlash flash_ = CopyFlash::none;
    std::shared_ptr<Variable> variableToDelete_;
};

} // namespace tolvo::app
