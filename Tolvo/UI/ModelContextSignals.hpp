#pragma once

#include <cstddef>

#include <QObject>

#include "TolvoCore/Persistence/ModelContext.hpp"
#include "Tolvo/UI/RebuildingListModel.hpp"

namespace tolvo::app {

// The model context's change observers as a Qt signal, for widgets: `changed` is emitted after every
// save, rollback and merge of other programs' changes. The context must outlive this object.
class ModelContextSignals : public QObject {
    Q_OBJECT

public:
    explicit ModelContextSignals(ModelContext& context, QObject* parent = nullptr);
    ~ModelContextSignals() override;

signals:
    void changed(tolvo::ModelContextChange change);

private:
    ModelContext& context_;
    std::size_t token_;
};

// A change source for RebuildingListModel::rebuildOnChange: the model rebuilds after every save,
// rollback and merge of the context. The context must outlive the model.
RebuildingListModel::ChangeSubscription changesOf(ModelContext& context);

} // namespace tolvo::app
