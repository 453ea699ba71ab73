#include "Tolvo/Screens/Settings/HelpViewModel.hpp"

#include "Tolvo/Services/ClipboardService.hpp"

namespace tolvo::app {

HelpViewModel::HelpViewModel(ClipboardService* clipboard, TimerFactory timers, QObject* parent)
    : QObject(parent), clipboard_(clipboard), timers_(std::move(timers)) {}

void HelpViewModel::setExpanded(HelpSection section, bool expanded) {
    if (!expanded || selected_ == section) return;
    selected_ = section;
    emit selectedSectionChanged(section);
}

CopiedFlag* HelpViewModel::flagFor(HelpSection section, int item) {
    auto& flag = copied_[{section, item}];
    if (flag == nullptr) {
        flag = new CopiedFlag(timers_(), this);
        connect(flag, &CopiedFlag::shownChanged, this,
                [this, section, item](bool shown) { emit copiedChanged(section, item, shown); });
    }
    return flag;
}

void HelpViewModel::copyCode(HelpSection section, int item) {
    const auto& items = helpContent::items(section);
    if (item < 0 || item >= static_cast<int>(items.size()) || !items[static_cast<std::size_t>(item)].code) return;
    if (clipboard_ != nullptr) clipboard_->copyToClipboard(*items[static_cast<std::size_t>(item)].code);
    flagFor(section, item)->copied();
}

bool HelpViewModel::isCopied(HelpSection section, int item) const {
    const auto found = copied_.find({section, item});
    return found != copied_.end() && found->second->isShown();
}

} // namespace tolvo::app
