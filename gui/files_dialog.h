// After a successful decode: the extracted files (name and size), any of which can be
// opened, the folder shown in the file manager, or one copied to a place the user
// picks; then the document's okToDelete question with "Delete" and "Keep" ("Keep",
// never the destructive one, is the default). accept() means Delete.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QDialogButtonBox;
class QFileDialog;
class QTreeWidget;

namespace gui {

class DocumentTexts;

class FilesDialog final : public QDialog {
    Q_OBJECT
public:
    // `viewer` opens a file or a folder (xdg-open); empty: none was found.
    // `order`: file names in the order they were extracted; the rest follow by name.
    FilesDialog(const DocumentTexts& texts, const QString& documentPath, const QString& folder,
                const QString& viewer, const QStringList& order, QWidget* parent = nullptr);

    // Delete and Keep answer only this long after the window is shown, so that a key
    // pressed before it appeared (Enter meant for another window, or typed ahead while
    // the viewer starts) cannot delete what the viewer is about to read.
    static constexpr int kAnswerDelayMs = 1000;

    // The file dialog of "Save a copy…" while it is open, else null.
    QFileDialog* saveDialog() const { return saveDialog_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString selectedPath() const;
    void openSelected();
    void openFolder();
    void saveCopy();

    QString folder_;
    QString viewer_;
    QTreeWidget* list_ = nullptr;
    QDialogButtonBox* answers_ = nullptr; // Delete and Keep, held back for a moment
    QFileDialog* saveDialog_ = nullptr;
};

} // namespace gui
