// The window shown while the reader decodes: openingText, a bar that moves until the
// reader reports its first figures and then shows the percentage, the bytes read of
// the document's size and, once the decode has run a few seconds, the time left; the
// percentage also leads the title. Cancel (Escape) asks for the decode to end.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QString>

class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace gui {

class DocumentTexts;

class BusyDialog final : public QDialog {
    Q_OBJECT
public:
    BusyDialog(const DocumentTexts& texts, const QString& documentPath, QWidget* parent = nullptr);

    // The document's bytes read of its size (0: not known).
    void setProgress(quint64 done, quint64 total);
    // -1 until a percentage is known.
    int shownPercent() const { return percent_; }

private:
    QString timeLeft(quint64 done, quint64 total) const;

    QString documentPath_;
    QVBoxLayout* layout_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* figures_ = nullptr;
    QElapsedTimer clock_; // from the first figures
    quint64 firstDone_ = 0;
    int percent_ = -1;
};

} // namespace gui
