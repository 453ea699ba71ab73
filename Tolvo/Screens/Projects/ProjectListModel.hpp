#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QString>

#include "TolvoCore/Models/Project.hpp"
#include "Tolvo/UI/RebuildingListModel.hpp"

namespace tolvo {
class ModelContext;
}

namespace tolvo::app {

// The user's projects, newest first, with the counts their rows show. A project's variables are those
// whose project identifier text is the project's (the relationship plays no part), so variables
// waiting for the identifier repair are counted nowhere. Variables still in the file (lists not read
// yet) are counted there, without being read. Follows the context after every save,
// rollback and merge: the records its journal names since the last look are counted again and their
// rows redrawn (a write to a variable whose project stays the same costs a look-up, nothing more);
// it rebuilds when a project comes, goes or changes its place, or the journal no longer reaches back.
class ProjectListModel : public RebuildingListModel {
    Q_OBJECT

public:
    // Qt::DisplayRole is the project's name.
    enum Role {
        IconRole = FirstCustomRole, // the project's symbol name
        EnvironmentCountRole,       // int
        VariableCountRole,          // int
        CountsTextRole,             // "3 environments · 1 variable"
    };

    struct Row {
        std::shared_ptr<Project> project;
        QString name;
        QString icon;
        int environmentCount = 0;
        int variableCount = 0;
    };

    // The context must outlive the model.
    explicit ProjectListModel(ModelContext& context, QObject* parent = nullptr);
    ~ProjectListModel() override;

    // Starts reading, on another thread, the counts of the variables still in the file that a model
    // over `context` shows first. A model made meanwhile lists its projects at once and takes those
    // counts when its list is about to be drawn (takeCountsRead), or at the context's next change,
    // so that building the window does not wait for them.
    static void countAhead(ModelContext& context);
    // Takes the counts of the variables still in the file when this model put them off for a read
    // started by countAhead (waiting for it if need be); the rows whose count moved are redrawn.
    void takeCountsRead();

    std::shared_ptr<Project> projectAt(int row) const;
    // The rows with every count in (those put off for a read ahead taken first).
    const std::vector<Row>& rows() {
        takeCountsRead();
        return rows_;
    }
    // Whether the store has any project at all.
    bool isEmpty() const { return rows_.empty(); }

protected:
    void reloadRows() override;
    int loadedRowCount() const override { return static_cast<int>(rows_.size()); }
    QString keyOfRow(int row) const override;
    QVariant dataOfRow(int row, int role) const override;

private:
    void follow();
    // Counts again the variables still in the file; returns the rows whose count moved.
    std::set<int> recountUnread();

    ModelContext& context_;
    std::vector<Row> rows_;
    std::vector<DateTime> placedAt_;                      // each row's project timestamp when placed
    std::unordered_map<std::string, int> rowOfProjectID_; // by the project's identifier text
    // The row each counted variable is counted in; holding the variable keeps it in the context's
    // journal when another program deletes it, so its count can be taken back.
    std::unordered_map<const Variable*, std::pair<int, std::shared_ptr<const Variable>>> countedUnder_;
    std::vector<int> unread_; // each row's variables counted in the file (not in memory)
    std::uint64_t seen_ = 0;  // the context's change count the rows are up to
    std::uint64_t unreadSeen_ = 0;
    bool countsOwed_ = false; // the counts in the file are put off for a read started ahead
    std::size_t observer_ = 0;
};

} // namespace tolvo::app
