#include "Tolvo/UI/PlainText.hpp"

#include <QLabel>
#include <QMessageBox>

namespace tolvo::app {

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    showAsPlainText(label);
    label->setText(text);
    return label;
}

void showAsPlainText(QLabel* label) {
    label->setTextFormat(Qt::PlainText);
    label->setOpenExternalLinks(false);
}

void showAsPlainText(QMessageBox* box) {
    box->setTextFormat(Qt::PlainText);
    // The informative text has a label of its own, which the box leaves guessing.
    for (auto* label : box->findChildren<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) showAsPlainText(label);
    for (auto* label : box->findChildren<QLabel*>(QStringLiteral("qt_msgbox_label"))) showAsPlainText(label);
}

QString plainWindowTitle(const QString& title) {
    // "[*][*]" is how Qt writes a literal "[*]".
    return QString(title).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

} // namespace tolvo::app
