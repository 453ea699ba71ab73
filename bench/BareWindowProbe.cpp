// A Qt window holding a list of 10 rows and nothing else (Qt Widgets alone): the limit of
// AppScaleBenchmark's start figures (FirstPaintProbe.hpp says what it reports). Argument: the settle
// time in ms.
#include <QApplication>
#include <QListWidget>
#include <QMainWindow>

#include "FirstPaintProbe.hpp"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    auto* list = new QListWidget(&window);
    for (int row = 0; row < 10; ++row) list->addItem(QStringLiteral("Row %1").arg(row));
    window.setCentralWidget(list);
    window.resize(900, 700);
    tolvo::bench::FirstPaint probe(window, tolvo::bench::settleArgument(argc, argv));
    window.show();
    return QApplication::exec();
}
