/*
 * Asks for a document's credentials and hands them out through userName and takePassword. The
 * constructor builds the form from the document's texts and creates the user name field only when
 * the document asks for one; otherwise userName_ stays null, which the methods check. After a
 * failed attempt showFailure prepares the same dialog for another try. Key presses in the fields
 * pass through eventFilter, which guesses the Caps Lock state from them and shows or hides the
 * warning row.
 */
#include "gui/credential_dialog.h"

#include "cli/default_messages.h"
#include "gui/default_texts.h"
#include "gui/dialog_parts.h"
#include "gui/document_texts.h"
#include "gui/drawn_icons.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace gui {
namespace {

// The reader uses at most 127 bytes of a credential line.
constexpr int kMaxCredentialLength = 127;
constexpr int kLockSide = 48;

QLineEdit* credentialField(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setMaxLength(kMaxCredentialLength);
    return field;
}

// Compares contents, so a document that spells out the reader's own wording counts as using the
// default. A key without a default gives false.
bool isDefault(const DocumentTexts& texts, const char* key) {
    const char* fallback = cli::defaultMessageText(key);
    return fallback != nullptr && texts.text(key) == fallback;
}

// A document's label with a mnemonic of ours on its first letter no other field
// uses; its own "&" stays a character.
QString labelWithMnemonic(const QString& text, QString& used) {
    // With "u" already used, "User" becomes "U&ser" and used grows to "us". Comparison is in lower
    // case because Alt shortcuts ignore case. If every letter is taken, the label gets no
    // mnemonic.
    QString marked;
    bool placed = false;
    for (const QChar c : text) {
        if (!placed && c.isLetterOrNumber() && !used.contains(c.toLower())) {
            marked += '&';
            used += c.toLower();
            placed = true;
        }
        marked += c;
        // Qt shows a doubled "&" as one character, so "R&D" turns into "&R&&D" and still reads
        // "R&D".
        if (c == '&') {
            marked += '&';
        }
    }
    return marked;
}

// A label already carrying its mnemonic ("&Username"): the letter after "&" is used.
void noteMnemonic(const QString& text, QString& used) {
    const qsizetype at = text.indexOf('&');
    // An "&" at the very end has no letter after it to note.
    if (at >= 0 && at + 1 < text.size()) {
        used += text.at(at + 1).toLower();
    }
}

// The buddy is what makes the mnemonic move the focus to the field. The accessible name takes the
// plain wording, since the marked one carries extra "&" characters. Plain text format keeps markup
// in a document's label from being rendered.
QLabel* boundLabel(const QString& marked, const QString& plain, QLineEdit* field, QWidget* parent) {
    auto* label = new QLabel(marked, parent);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(field);
    field->setAccessibleName(plain);
    return label;
}

// Caps Lock has no portable query; a letter typed is telling: upper case without
// Shift, or lower case with it, means Caps Lock is on. Nothing is known otherwise.
std::optional<bool> capsLockFrom(const QKeyEvent& key) {
    const QString text = key.text();
    // Digits, keys that type nothing and letters of scripts without case are neither upper nor
    // lower case, so they tell nothing.
    if (text.size() != 1 || !text.at(0).isLetter() ||
        text.at(0).isUpper() == text.at(0).isLower()) {
        return std::nullopt;
    }
    const bool shift = key.modifiers().testFlag(Qt::ShiftModifier);
    // "A" without Shift and "a" with Shift both give true; "A" with Shift and "a" without give
    // false.
    return text.at(0).isUpper() != shift;
}

} // namespace

// The order of the steps matters: the password field must exist before the toggle is attached and
// showPassword runs, and the Caps Lock row before the event filters go in. The widgets end up as
// children of the dialog, which deletes them.
CredentialDialog::CredentialDialog(const DocumentTexts& texts, const QString& documentPath,
                                   QWidget* parent)
    : QDialog(parent) {
    layout_ = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* lock = new QLabel(this);
    lock->setObjectName(QStringLiteral("lock"));
    lock->setPixmap(lockIcon().pixmap(kLockSide, kLockSide));
    lock->setAccessibleName(tr("Locked document"));
    top->addWidget(lock, 0, Qt::AlignTop);
    column_ = new QVBoxLayout;
    QVBoxLayout* column = column_;
    const QString prompt = shownText(texts, "prompt");
    QLabel* promptLabel = plainTextLabel(prompt, this);
    promptLabel->setObjectName(QStringLiteral("prompt"));
    makeSelectable(promptLabel);
    column->addWidget(promptLabel);
    failure_ = plainTextLabel(QString(), this);
    failure_->setObjectName(QStringLiteral("failure"));
    makeSelectable(failure_);
    // Starts from the label's own palette, so only the text colour changes, to red.
    QPalette alert = failure_->palette();
    alert.setColor(QPalette::WindowText, QColor(0xc0, 0x1c, 0x28));
    failure_->setPalette(alert);
    column->addWidget(failure_);
    // The stretch fills the space beside the lock when there is no prompt. A link added later
    // still lands above it, directly after the failure label.
    if (prompt.isEmpty()) {
        column->addStretch();
    }
    top->addLayout(column, 1);
    layout_->addLayout(top);
    setAccessibleDescription(prompt);

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // The letters already taken as mnemonics, in lower case, passed from one label to the next so
    // that two fields do not share one.
    QString used;
    // Our translated labels with their fixed mnemonics are used only if both are defaults; one
    // label of the document's own makes both go through labelWithMnemonic. "Code name" and "Code"
    // then become "&Code name" and "C&ode".
    const bool defaultLabels =
        isDefault(texts, "userNameLabel") && isDefault(texts, "passwordLabel");
    const QString userNameText = tr("&Username");
    const QString passwordText = tr("&Password");
    if (defaultLabels) {
        noteMnemonic(userNameText, used);
        noteMnemonic(passwordText, used);
    }
    // The toggle's shortcut is Ctrl+H: no mnemonic of ours may take H's place with Alt.
    if (texts.asksUserName()) {
        userName_ = credentialField(this);
        userName_->setObjectName("userName");
        const QString plain = shownText(texts, "userNameLabel");
        const QString marked = defaultLabels ? userNameText : labelWithMnemonic(plain, used);
        form->addRow(boundLabel(marked, plain, userName_, this), userName_);
    }
    password_ = credentialField(this);
    password_->setObjectName("password");
    password_->setEchoMode(QLineEdit::Password);
    const QString passwordPlain = shownText(texts, "passwordLabel");
    const QString passwordMarked =
        defaultLabels ? passwordText : labelWithMnemonic(passwordPlain, used);
    form->addRow(boundLabel(passwordMarked, passwordPlain, password_, this), password_);

    reveal_ = new QAction(this);
    reveal_->setObjectName(QStringLiteral("showPassword"));
    reveal_->setCheckable(true);
    reveal_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    reveal_->setShortcutContext(Qt::WindowShortcut);
    password_->addAction(reveal_, QLineEdit::TrailingPosition);
    addAction(reveal_); // the shortcut works from every field of the dialog
    connect(reveal_, &QAction::toggled, this, &CredentialDialog::showPassword);
    // The action starts unchecked, so toggled has not fired yet; this call sets the first icon,
    // text and tooltip.
    showPassword(false);
    password_->setAccessibleDescription(tr("Ctrl+H shows or hides the password"));

    capsLock_ = new QLabel(tr("Caps Lock is on"), this);
    capsLock_->setObjectName(QStringLiteral("capsLock"));
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    auto* capsRow = new QHBoxLayout;
    auto* capsIcon = new QLabel(this);
    capsIcon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(side, side));
    capsRow->addWidget(capsIcon);
    capsRow->addWidget(capsLock_, 1);
    // One widget around icon and text lets both appear and vanish together.
    auto* capsBox = new QWidget(this);
    // eventFilter and capsLockWarningShown find the row by this name and use the result without a
    // null check, so the name must stay the same in all three places.
    capsBox->setObjectName(QStringLiteral("capsLockRow"));
    capsBox->setLayout(capsRow);
    capsRow->setContentsMargins(0, 0, 0, 0);
    capsBox->hide();
    form->addRow(QString(), capsBox);
    layout_->addLayout(form);
    // Both fields are watched, as a letter typed in either one tells the state of the same Caps
    // Lock key.
    password_->installEventFilter(this);
    if (userName_ != nullptr) {
        userName_->installEventFilter(this);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout_->addWidget(buttons);
    // Lets the dialog grow and shrink with its contents, such as a failure message or the Caps
    // Lock row.
    layout_->setSizeConstraint(QLayout::SetFixedSize);
    setFittingTitle(this, layout_, documentWindowTitle(shownText(texts, "title"), documentPath));

    (userName_ != nullptr ? userName_ : password_)->setFocus();
}

// Empty both for a missing field and for one left blank; hasUserNameField tells them apart.
QString CredentialDialog::userName() const {
    return userName_ != nullptr ? userName_->text() : QString();
}

void CredentialDialog::setUserName(const QString& name) {
    if (userName_ != nullptr) {
        userName_->setText(name);
        userName_->selectAll();
    }
}

void CredentialDialog::showFailure(const QString& message, const QString& linkText,
                                   const QString& url, const QString& userName) {
    failure_->setText(message);
    failure_->setVisible(!message.isEmpty());
    // No button comes back when there is nothing to link to, and the column then stays as it is.
    if (QPushButton* link = webLinkButton(linkText, url, this); link != nullptr) {
        column_->insertWidget(column_->indexOf(failure_) + 1, link, 0, Qt::AlignLeft);
    }
    // Replaces the prompt as the description, so assistive tools get the failure instead.
    setAccessibleDescription(message);
    if (userName_ != nullptr) {
        userName_->setText(userName);
        userName_->deselect();
    }
    // Only the text goes; a password field switched to readable stays readable for the next try.
    password_->clear();
    password_->setFocus();
}

// The text is read before the field is cleared, so a second call without new typing returns an
// empty array.
QByteArray CredentialDialog::takePassword() {
    QByteArray bytes = password_->text().toUtf8();
    password_->clear();
    return bytes;
}

bool CredentialDialog::passwordShown() const {
    return password_->echoMode() == QLineEdit::Normal;
}

// A widget counts as visible only while its window is shown too, so this is false before the
// dialog opens.
bool CredentialDialog::capsLockWarningShown() const {
    return findChild<QWidget*>(QStringLiteral("capsLockRow"))->isVisible();
}

bool CredentialDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const std::optional<bool> on = capsLockFrom(*static_cast<QKeyEvent*>(event));
        // A key that tells nothing leaves the warning as it was, so typing a digit does not hide
        // it.
        if (on) {
            findChild<QWidget*>(QStringLiteral("capsLockRow"))->setVisible(*on);
        }
    }
    // The key is only looked at, not consumed; the field still receives it.
    return QDialog::eventFilter(watched, event);
}

// Runs on each change of the toggle. The echo mode is the only record of the state, and
// passwordShown reads it back.
void CredentialDialog::showPassword(bool shown) {
    password_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    reveal_->setIcon(eyeIcon(!shown));
    // Names what the next press will do, not the present state.
    const QString text = shown ? tr("Hide password (Ctrl+H)") : tr("Show password (Ctrl+H)");
    reveal_->setText(text);
    reveal_->setToolTip(text);
}

} // namespace gui
