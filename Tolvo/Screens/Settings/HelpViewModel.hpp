#pragma once

#include <map>
#include <utility>

#include <QObject>

#include "Tolvo/Screens/Settings/CopiedFlag.hpp"
#include "Tolvo/Screens/Settings/HelpContent.hpp"

namespace tolvo::app {

class ClipboardService;

// The state of the "Help & CLI Docs" sheet: which topic is open (exactly one at any time, "Getting
// Started" at first) and which examples were just copied. GUI thread only.
class HelpViewModel : public QObject {
    Q_OBJECT

public:
    // `clipboard` may be null (nothing is copied).
    explicit HelpViewModel(ClipboardService* clipboard, TimerFactory timers = qtTimers(), QObject* parent = nullptr);

    HelpSection selectedSection() const { return selected_; }
    bool isExpanded(HelpSection section) const { return selected_ == section; }
    // Opening a topic closes the one that was open; closing the open one is refused, so one stays open.
    void setExpanded(HelpSection section, bool expanded);

    // Puts the entry's whole example on the clipboard (nothing clears it later) and shows its check
    // mark for two seconds. An entry without an example copies nothing.
    void copyCode(HelpSection section, int item);
    bool isCopied(HelpSection section, int item) const;

signals:
    void selectedSectionChanged(tolvo::app::HelpSection section);
    void copiedChanged(tolvo::app::HelpSection section, int item, bool copied);

private:
    CopiedFlag* flagFor(HelpSection section, int item);

    ClipboardService* clipboard_;
    TimerFactory timers_;
    HelpSection selected_ = HelpSection::gettingStarted;
    std::map<std::pair<HelpSection, int>, CopiedFlag*> copied_;
};

} // namespace tolvo::app
