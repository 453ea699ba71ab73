#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <QString>

#include "Tolvo/UI/RebuildingListModel.hpp"

namespace tolvo {
class EnvironmentGroup;
class ModelContext;
class Project;
class Variable;
} // namespace tolvo

namespace tolvo::app {

// The environments of one project in their stored order (a stable sort by `order`, so equal orders
// keep the project's list order), each with the counts its row shows. The project's variables are
// those whose project identifier text is the project's; a variable counts for an environment when its
// environment set holds the environment's identifier text. Counting is one pass over the project's
// variables for all rows. After every save, rollback and merge of the context, the variables its
// journal names since the last look are counted again and only their rows redrawn; it rebuilds when
// an environment comes, goes or moves, the project is renamed or gone, or the journal no longer
// reaches back.
class EnvironmentListModel : public RebuildingListModel {
    Q_OBJECT

public:
    // Qt::DisplayRole is the environment's name.
    enum Role {
        IconRole = FirstCustomRole, // symbol name
        IsDefaultRole,              // bool
        VariableCountRole,          // int
        SecretCountRole,            // int
        SharedCountRole,            // int
        CountsTextRole,             // "2 variables · 1 secret · 1 shared"
    };

    struct Row {
        std::shared_ptr<EnvironmentGroup> environment;
        QString name;
        QString icon;
        bool isDefault = false;
        int variables = 0;
        int secrets = 0;
        int shared = 0;
    };

    // The context must outlive the model.
    EnvironmentListModel(ModelContext& context, std::shared_ptr<Project> project, QObject* parent = nullptr);
    ~EnvironmentListModel() override;

    const std::vector<Row>& rows() const { return rows_; }
    std::shared_ptr<EnvironmentGroup> environmentAt(int row) const;

    // Rows can be dragged and dropped between rows (never onto one); the list view does the move.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

protected:
    void reloadRows() override;
    int loadedRowCount() const override { return static_cast<int>(rows_.size()); }
    QString keyOfRow(int row) const override;
    QVariant dataOfRow(int row, int role) const override;

private:
    // What one variable adds to the rows.
    struct Counted {
        std::vector<int> rows;
        bool secret = false;
        bool shared = false;
        // Keeps the variable in the context's journal when another program deletes it, so its
        // counts can be taken back.
        std::shared_ptr<const Variable> variable;
        bool sameCounts(const Counted& other) const {
            return rows == other.rows && secret == other.secret && shared == other.shared;
        }
    };
    Counted countOf(const Variable& variable) const;
    void add(const Counted& counted, int sign);
    void follow();

    ModelContext& context_;
    std::shared_ptr<Project> project_;
    std::vector<Row> rows_;
    std::string projectName_;                               // as when the rows were made
    std::vector<std::shared_ptr<EnvironmentGroup>> groups_; // the project's list then
    std::vector<std::int64_t> orders_;                      // each row's order then
    std::vector<std::string> rowIDs_;                       // each row's environment identifier text
    std::string projectID_;                                 // the project's identifier text
    std::unordered_map<const Variable*, Counted> counted_;
    std::uint64_t seen_ = 0;
    std::size_t observer_ = 0;
};

// The project's environments sorted by `order`, equal orders in the project's list order.
std::vector<std::shared_ptr<EnvironmentGroup>> environmentsInOrder(const Project& project);

} // namespace tolvo::app
