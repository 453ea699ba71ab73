#pragma once

#include <QString>

class QScrollArea;
class QWidget;

namespace tolvo::app {

// `content` in a frameless scroll area that keeps it as wide as the view, named `name`.
QScrollArea* scrollingContent(QWidget* content, const QString& name, QWidget* parent);
// The same, filling `page` edge to edge (a page that is one long column).
QScrollArea* fillWithScrollingContent(QWidget* page, QWidget* content, const QString& name);

} // namespace tolvo::app
