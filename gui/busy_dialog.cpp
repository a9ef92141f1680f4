/*
 * Reports a running decode to the user. The constructor builds a window with a busy bar of no
 * known end, and the first setProgress call with a known size turns it into a percentage bar with
 * figures below it. That same call starts the clock and notes the bytes already done, and timeLeft
 * works out its rate from those two. Cancel rejects the dialog and does nothing else here, so
 * ending the decode is up to the code that shows it.
 */
#include "gui/busy_dialog.h"

#include "gui/default_texts.h"
#include "gui/dialog_parts.h"
#include "gui/document_texts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace gui {
namespace {

// The time left is a guess until the rate has settled for this long.
constexpr qint64 kTimeLeftAfterMs = 3000;
// Tenths of a percent, so the bar moves more finely than its text: at step 255 of 1000, %p still
// reads 25.
constexpr int kBarSteps = 1000;

} // namespace

BusyDialog::BusyDialog(const DocumentTexts& texts, const QString& documentPath, QWidget* parent)
    : QDialog(parent), documentPath_(documentPath) {
    layout_ = new QVBoxLayout(this);
    const QString opening = shownText(texts, "openingText");
    layout_->addWidget(plainTextLabel(opening, this));
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 0); // no end known yet: a moving busy bar
    bar_->setTextVisible(false);
    bar_->setAccessibleName(tr("Progress"));
    bar_->setAccessibleDescription(opening);
    layout_->addWidget(bar_);
    figures_ = new QLabel(this);
    figures_->setObjectName(QStringLiteral("figures"));
    figures_->setTextFormat(Qt::PlainText);
    figures_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    figures_->hide();
    layout_->addWidget(figures_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout_->addWidget(buttons);
    // The window follows its contents and cannot be resized by hand; it makes room by itself when
    // the figures appear.
    layout_->setSizeConstraint(QLayout::SetFixedSize);
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setAccessibleDescription(tr("Stops opening the document"));
    cancel->setFocus();
    const QString name = documentWindowTitle(QString(), documentPath_);
    // The widest title it will show, so that the window does not grow as it counts.
    setFittingTitle(this, layout_, tr("%1 % — Opening %2").arg(100).arg(name));
    setWindowTitle(tr("Opening %1").arg(name));
}

void BusyDialog::setProgress(quint64 done, quint64 total) {
    if (total == 0) {
        return; // no size to measure against: the moving bar stays
    }
    // A count beyond the total would push the bar out of its range and make the unsigned total -
    // done in timeLeft wrap around.
    done = std::min(done, total);
    // Runs once. What was read before this moment stays out of the rate, because the clock did not
    // cover it.
    if (!clock_.isValid()) {
        clock_.start();
        firstDone_ = done;
        bar_->setRange(0, kBarSteps);
        bar_->setTextVisible(true);
        bar_->setFormat(tr("%p %"));
        figures_->show();
    }
    // Both divisions round down: 750 of 2000 bytes gives step 375 and 37 percent, so 100 shows
    // only when everything is read.
    bar_->setValue(static_cast<int>(done * kBarSteps / total));
    percent_ = static_cast<int>(done * 100 / total);
    const QLocale locale;
    QString figures = tr("%1 of %2")
                          .arg(locale.formattedDataSize(static_cast<qint64>(done)),
                               locale.formattedDataSize(static_cast<qint64>(total)));
    const QString left = timeLeft(done, total);
    if (!left.isEmpty()) {
        figures = tr("%1, %2").arg(figures, left);
    }
    figures_->setText(figures);
    bar_->setAccessibleDescription(figures);
    // The name goes in last, so a "%1" inside a file name is not taken for a place to fill.
    setWindowTitle(
        tr("%1 % — Opening %2").arg(percent_).arg(documentWindowTitle(QString(), documentPath_)));
}

// Uses the average rate since the first figures, in bytes per millisecond. With 10 MB done at the
// start, 40 MB after 6000 ms and 100 MB in total, the rate is 5000, and the remaining 60 MB take
// 12 seconds. Empty while there is no usable rate.
QString BusyDialog::timeLeft(quint64 done, quint64 total) const {
    const qint64 elapsed = clock_.elapsed();
    // Without progress since the first figures the rate would be zero, and the division below
    // needs it above zero.
    if (elapsed < kTimeLeftAfterMs || done <= firstDone_) {
        return QString();
    }
    const double rate = static_cast<double>(done - firstDone_) / static_cast<double>(elapsed);
    const auto seconds = static_cast<int>(static_cast<double>(total - done) / rate / 1000.0 + 0.5);
    if (seconds < 90) {
        return tr("about %n second(s) left", nullptr, std::max(seconds, 1));
    }
    // Rounds to the nearest minute: 90 to 149 seconds give 2, 150 gives 3. The seconds above cover
    // anything shorter, so 1 minute is never shown.
    return tr("about %n minute(s) left", nullptr, (seconds + 30) / 60);
}

} // namespace gui
