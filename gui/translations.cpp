/*
 * Loads Qt's own translations and the program's, and installs each one that loads. Both
 * translators belong to the application, which must outlive their use.
 */
#include "gui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace gui {

bool installTranslations(QCoreApplication& application, const QLocale& locale) {
    auto* qt = new QTranslator(&application);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
    }
    // Installed after Qt's, so it is searched first.
    auto* own = new QTranslator(&application);
    const bool found = own->load(locale, QStringLiteral("tesmera-reader"), QStringLiteral("_"),
                                 QStringLiteral(":/i18n"));
    // Any other language is English, whose plural forms ("1 second", "2 seconds") are
    // a translation too.
    if (found || own->load(QStringLiteral(":/i18n/tesmera-reader_en"))) {
        QCoreApplication::installTranslator(own);
    } else {
        delete own;
    }
    // Still false when the English fallback was loaded, so callers can tell the two apart.
    return found;
}

} // namespace gui
