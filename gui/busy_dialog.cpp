#include "gui/busy_dialog.h"

#include "gui/default_texts.h"
#include "gui/dialog_parts.h"
#include "gui/document_texts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace gui {

BusyDialog::BusyDialog(const DocumentTexts& texts, QWidget* parent) : QDialog(parent) {
    setWindowTitle(shownText(texts, "openingTitle"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plainTextLabel(shownText(texts, "openingText"), this));
    auto* indicator = new QProgressBar(this);
    indicator->setRange(0, 0); // no end known: a moving busy bar
    indicator->setTextVisible(false);
    layout->addWidget(indicator);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    buttons->button(QDialogButtonBox::Cancel)->setFocus();
}

} // namespace gui
