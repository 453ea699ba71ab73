#include "Tolvo/UI/ConfirmOnReturn.hpp"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace tolvo::app {

namespace {

class ReturnConfirms : public QObject {
public:
    ReturnConfirms(QWidget* field, QAction* action) : QObject(field), field_(field), action_(action) {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != field_ || event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        if (key->modifiers() != Qt::NoModifier && key->modifiers() != Qt::KeypadModifier) return false;
        if (const auto* combo = qobject_cast<QComboBox*>(field_); combo != nullptr && combo->view()->isVisible()) return false;
        if (action_ != nullptr && action_->isEnabled() && action_->isVisible()) action_->trigger();
        return true;
    }

private:
    QWidget* field_;
    QPointer<QAction> action_;
};

} // namespace

void confirmOnReturn(QWidget* field, QAction* action) { new ReturnConfirms(field, action); }

} // namespace tolvo::app
