#pragma once

#include <map>

#include "Tolvo/Screens/Settings/CopiedFlag.hpp"
#include "Tolvo/Screens/Settings/HelpContent.hpp"
#include "Tolvo/UI/Page.hpp"

class QLabel;
class QToolButton;

namespace tolvo::app {

class HelpViewModel;

// "Help & CLI Docs": the guide to the command-line tool, seven topics of which one is open at a
// time, each entry with its explanation and, for most, an example to copy.
//
// Widgets by name, with <key> the topic's key ("gettingStarted", "installation", ...) and <i> the
// entry's position: "helpSection_<key>" (the topic's disclosure button), "helpSectionContent_<key>",
// "helpItem_<key>_<i>", "helpCode_<key>_<i>", "helpCopy_<key>_<i>"; the toolbar's "doneAction".
class HelpSheet : public Page {
    Q_OBJECT

public:
    // Uses the clipboard of `services`.
    explicit HelpSheet(const AppServices& services, TimerFactory timers = qtTimers(), QWidget* parent = nullptr);

    HelpViewModel* viewModel() const { return model_; }

private:
    QWidget* buildItem(HelpSection section, int index, const HelpItem& item, QWidget* parent);
    void showExpansion();
    void showCopied(HelpSection section, int item, bool copied);

    HelpViewModel* model_;
    std::map<HelpSection, QToolButton*> toggles_;
    std::map<HelpSection, QWidget*> contents_;
    std::map<HelpSection, QLabel*> chevrons_;
};

} // namespace tolvo::app
