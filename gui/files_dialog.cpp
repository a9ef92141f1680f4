#include "gui/files_dialog.h"

#include "gui/default_texts.h"
#include "gui/dialog_parts.h"
#include "gui/document_texts.h"
#include "gui/message_dialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace gui {
namespace {

constexpr int kListRows = 6;

QPushButton* actionButton(const QString& text, const QString& description, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false); // Enter never means this one
    button->setAccessibleDescription(description);
    return button;
}

} // namespace

FilesDialog::FilesDialog(const DocumentTexts& texts, const QString& documentPath,
                         const QString& folder, const QString& viewer, const QStringList& order,
                         QWidget* parent)
    : QDialog(parent), folder_(folder), viewer_(viewer) {
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(tr("&Extracted files:"), this);
    layout->addWidget(heading);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("files"));
    list_->setColumnCount(2);
    list_->setHeaderLabels({tr("Name"), tr("Size")});
    list_->setRootIsDecorated(false);
    list_->setAccessibleName(tr("Extracted files"));
    heading->setBuddy(list_);
    const QLocale locale;
    const QDir dir(folder);
    const auto filter = QDir::Files | QDir::Hidden | QDir::System;
    QFileInfoList found = dir.entryInfoList(filter, QDir::Name);
    const auto rank = [&order](const QFileInfo& file) {
        const qsizetype at = order.indexOf(file.fileName());
        return at < 0 ? order.size() : at;
    };
    std::stable_sort(found.begin(), found.end(),
                     [&rank](const QFileInfo& a, const QFileInfo& b) { return rank(a) < rank(b); });
    for (const QFileInfo& file : found) {
        auto* item =
            new QTreeWidgetItem(list_, {file.fileName(), locale.formattedDataSize(file.size())});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    list_->header()->setStretchLastSection(false);
    list_->setCurrentItem(list_->topLevelItem(0));
    const int row =
        list_->sizeHintForRow(0) > 0 ? list_->sizeHintForRow(0) : fontMetrics().height();
    list_->setMinimumHeight(row * kListRows + list_->header()->sizeHint().height());
    list_->setMinimumWidth(kTextWidth);

    auto* actions = new QHBoxLayout;
    QPushButton* open = actionButton(tr("&Open"), tr("Opens the selected file"), this);
    open->setObjectName(QStringLiteral("open"));
    QPushButton* openFolder =
        actionButton(tr("Open &folder"), tr("Shows the files in the file manager"), this);
    openFolder->setObjectName(QStringLiteral("openFolder"));
    QPushButton* save = actionButton(tr("&Save a copy…"),
                                     tr("Copies the selected file to a place you choose"), this);
    save->setObjectName(QStringLiteral("saveCopy"));
    open->setEnabled(!viewer_.isEmpty() && list_->topLevelItemCount() > 0);
    openFolder->setEnabled(!viewer_.isEmpty());
    save->setEnabled(list_->topLevelItemCount() > 0);
    connect(open, &QPushButton::clicked, this, &FilesDialog::openSelected);
    connect(openFolder, &QPushButton::clicked, this, &FilesDialog::openFolder);
    connect(save, &QPushButton::clicked, this, &FilesDialog::saveCopy);
    actions->addWidget(open);
    actions->addWidget(openFolder);
    actions->addWidget(save);
    actions->addStretch();
    layout->addWidget(list_);
    layout->addLayout(actions);

    layout->addSpacing(layout->spacing());
    QLabel* question = plainTextLabel(shownText(texts, "okToDelete"), this);
    question->setObjectName(QStringLiteral("question"));
    makeSelectable(question);
    QLabel* where = plainTextLabel(tr("Keep leaves the files in %1").arg(folder), this);
    where->setObjectName(QStringLiteral("where"));
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* asked = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(side, side));
    asked->addWidget(icon, 0, Qt::AlignTop);
    auto* words = new QVBoxLayout;
    words->addWidget(question);
    words->addWidget(where);
    asked->addLayout(words, 1);
    layout->addLayout(asked);
    setAccessibleDescription(question->text());

    auto* box = new QDialogButtonBox(this);
    QPushButton* remove = box->addButton(tr("&Delete"), QDialogButtonBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("delete"));
    remove->setIcon(style()->standardIcon(QStyle::SP_TrashIcon, nullptr, this));
    remove->setAccessibleDescription(tr("Deletes the extracted files and their folder"));
    remove->setAutoDefault(false);
    QPushButton* keep = box->addButton(tr("&Keep"), QDialogButtonBox::RejectRole);
    keep->setObjectName(QStringLiteral("keep"));
    keep->setAccessibleDescription(where->text());
    keep->setDefault(true);
    box->setEnabled(false); // until showEvent's delay has passed
    answers_ = box;
    connect(remove, &QPushButton::clicked, this, &QDialog::accept);
    connect(keep, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(box);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setFittingTitle(this, layout,
                    documentWindowTitle(shownText(texts, "okToDeleteTitle"), documentPath));
    list_->setFocus();
}

void FilesDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (answers_->isEnabled()) {
        return;
    }
    QDialogButtonBox* box = answers_;
    QTimer::singleShot(kAnswerDelayMs, box, [box] { box->setEnabled(true); });
}

QString FilesDialog::selectedPath() const {
    const QTreeWidgetItem* item = list_->currentItem();
    return item != nullptr ? QDir(folder_).filePath(item->text(0)) : QString();
}

void FilesDialog::openSelected() {
    const QString path = selectedPath();
    if (!path.isEmpty()) {
        QProcess::startDetached(viewer_, {path});
    }
}

void FilesDialog::openFolder() {
    QProcess::startDetached(viewer_, {folder_});
}

void FilesDialog::saveCopy() {
    const QString source = selectedPath();
    if (source.isEmpty() || saveDialog_ != nullptr) {
        return;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    saveDialog_ = new QFileDialog(this, tr("Save a Copy"),
                                  QDir(documents).filePath(QFileInfo(source).fileName()));
    saveDialog_->setAcceptMode(QFileDialog::AcceptSave);
    saveDialog_->setFileMode(QFileDialog::AnyFile);
    saveDialog_->setAttribute(Qt::WA_DeleteOnClose);
    connect(saveDialog_, &QFileDialog::fileSelected, this, [this, source](const QString& target) {
        // The file dialog has asked before an existing file is replaced.
        if (QFileInfo::exists(target)) {
            QFile::remove(target);
        }
        if (!QFile::copy(source, target)) {
            auto* failed = new MessageDialog(windowTitle(),
                                             tr("The copy could not be saved as %1").arg(target),
                                             MessageDialog::Buttons::ok, this);
            failed->setAttribute(Qt::WA_DeleteOnClose);
            failed->open();
        }
    });
    // Back to this window for the keyboard, also where no window manager does it.
    connect(saveDialog_, &QDialog::finished, this, [this] { activateWindow(); });
    connect(saveDialog_, &QObject::destroyed, this, [this] { saveDialog_ = nullptr; });
    saveDialog_->open();
}

} // namespace gui
