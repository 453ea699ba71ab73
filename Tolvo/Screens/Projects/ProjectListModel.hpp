#pragma once

#include <memory>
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
// waiting for the identifier repair are counted nowhere. Rebuilds after every save, rollback and
// merge of the context.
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

    std::shared_ptr<Project> projectAt(int row) const;
    const std::vector<Row>& rows() const { return rows_; }
    // Whether the store has any project at all.
    bool isEmpty() const { return rows_.empty(); }

protected:
    void reloadRows() override;
    int loadedRowCount() const override { return static_cast<int>(rows_.size()); }
    QString keyOfRow(int row) const override;
    QVariant dataOfRow(int row, int role) const override;

private:
    ModelContext& context_;
    std::vector<Row> rows_;
};

} // namespace tolvo::app
