// The front end's words in the user's language: its own translations (built from
// gui/translations/*.ts into the program) and Qt's for the standard buttons.
#pragma once

#include <QLocale>

class QCoreApplication;

namespace gui {

// Loads both for `locale` and installs them in the application; a language
// without a translation of ours is English. Returns whether ours was found.
bool installTranslations(QCoreApplication& application, const QLocale& locale = QLocale());

} // namespace gui
