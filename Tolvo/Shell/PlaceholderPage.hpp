#pragma once

#include <functional>

#include <QString>

#include "Tolvo/UI/Page.hpp"

namespace tolvo::app {

// Stands for a screen that is not built yet: it names the screen (screenName(), e.g.
// "EnvironmentsListView") and what it would show, and closes like the screen would when its record
// is gone. Named "placeholderPage"; its labels "placeholderTitle" and "placeholderDetail".
class PlaceholderPage : public Page {
    Q_OBJECT

public:
    PlaceholderPage(const AppServices& services, QString screenName, const QString& title, const QString& subject,
                    std::function<bool()> recordGone = {});

    const QString& screenName() const { return screenName_; }
    bool isRecordGone() const override { return recordGone_ && recordGone_(); }

private:
    QString screenName_;
    std::function<bool()> recordGone_;
};

} // namespace tolvo::app
