#include "Tolvo/UI/SheetDialog.hpp"

#include <QPointer>
#include <QVBoxLayout>

#include "Tolvo/UI/AccessibilitySeal.hpp"
#include "Tolvo/UI/DialogPlacement.hpp"
#include "Tolvo/UI/NavigationStack.hpp"
#include "Tolvo/UI/NavigationToolbar.hpp"
#include "Tolvo/UI/Page.hpp"
#include "Tolvo/UI/TitleFollower.hpp"

namespace tolvo::app {

namespace {
// Every sheet asks for the same room: at least 480 × 400, ideally 560 × 520.
constexpr QSize minimumSheetSize(480, 400);
constexpr QSize idealSheetSize(560, 520);
} // namespace

SheetDialog::SheetDialog(Page* root, QWidget* parent)
    : QDialog(parent), stack_(new NavigationStack(this)), toolbar_(new NavigationToolbar(stack_, this)) {
    setObjectName(QStringLiteral("sheetDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setMinimumSize(minimumSheetSize);
    resize(idealSheetSize);
    DialogPlacement::centreOnWindow(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    layout->addWidget(stack_, 1);

    followTopPageTitle(stack_, this);
    connect(stack_, &NavigationStack::rootDismissRequested, this, &QDialog::reject);
    stack_->setRootPage(root);
}

void SheetDialog::present() {
    // Asked for from behind the lock, the sheet waits for the unlock.
    AccessibilitySeal::whenUnsealed(parentWidget(), [sheet = QPointer<SheetDialog>(this)] {
        if (sheet) sheet->open();
    });
}

} // namespace tolvo::app
