#pragma once

#include <QString>

#include "Tolvo/UI/Page.hpp"

namespace tolvo::app::testing {

// A route value as later screens push them: compared by value.
struct ItemRoute {
    QString itemId;
    friend bool operator==(const ItemRoute&, const ItemRoute&) = default;
};

// A page that records its hooks and whose record can be made to disappear.
class RecordingPage : public Page {
public:
    explicit RecordingPage(const QString& name, const AppServices& services = {}) : Page(services) {
        setObjectName(name);
        setTitle(name);
    }

    bool recordGone = false;
    int shownFirst = 0;
    int shownAgain = 0;

    bool isRecordGone() const override { return recordGone; }

protected:
    void pageShown(bool again) override { ++(again ? shownAgain : shownFirst); }
};

} // namespace tolvo::app::testing
