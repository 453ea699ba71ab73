#include "Tolvo/UI/ModelContextSignals.hpp"

namespace tolvo::app {

ModelContextSignals::ModelContextSignals(ModelContext& context, QObject* parent) : QObject(parent), context_(context) {
    token_ = context_.addChangeObserver([this](ModelContextChange change) { emit changed(change); });
}

ModelContextSignals::~ModelContextSignals() { context_.removeChangeObserver(token_); }

RebuildingListModel::ChangeSubscription changesOf(ModelContext& context) {
    return [&context](std::function<void()> onChange) -> std::function<void()> {
        const std::size_t token = context.addChangeObserver([onChange = std::move(onChange)](ModelContextChange) { onChange(); });
        return [&context, token] { context.removeChangeObserver(token); };
    };
}

} // namespace tolvo::app
