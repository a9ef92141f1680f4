<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>DefaultMessages</name>
    <message>
        <source>Cannot open file.  It either does not exist, or is not a valid Tesmera Encrypted Document</source>
        <translation>Die Datei kann nicht geöffnet werden. Sie existiert nicht, oder sie ist kein gültiges verschlüsseltes Tesmera-Dokument.</translation>
    </message>
    <message>
        <source>Cannot write files to disk</source>
        <translation>Die Dateien können nicht auf den Datenträger geschrieben werden.</translation>
    </message>
    <message>
        <source>Tesmera Reader Installed</source>
        <translation>Tesmera Reader ist installiert</translation>
    </message>
    <message>
        <source>Tesmera Reader has already been installed</source>
        <translation>Tesmera Reader war bereits installiert</translation>
    </message>
    <message>
        <source>Unable to decode this document.  You may have entered your user authentication details incorrectly.

Please remember that all authentication details are case sensitive.</source>
        <translation>Dieses Dokument kann nicht entschlüsselt werden. Vielleicht wurden die Anmeldedaten falsch eingegeben.

Bitte beachten Sie: Bei allen Anmeldedaten zählt die Groß- und Kleinschreibung.</translation>
    </message>
    <message>
        <source>Unable to decode this document.  The file appears to be corrupt.</source>
        <translation>Dieses Dokument kann nicht entschlüsselt werden. Die Datei scheint beschädigt zu sein.</translation>
    </message>
    <message>
        <source>The chosen file requires a newer version of the Tesmera Reader in order to be opened.

Please download the latest version from %1</source>
        <translation>Zum Öffnen der gewählten Datei ist eine neuere Version des Tesmera Reader nötig.

Bitte laden Sie die neueste Version herunter: %1</translation>
    </message>
    <message>
        <source>Cannot open this document because this version of the Tesmera Reader
does not support the encryption format used on the selected document.

Please download the latest version from %1</source>
        <translation>Dieses Dokument kann nicht geöffnet werden, weil diese Version des Tesmera Reader
das Verschlüsselungsformat des gewählten Dokuments nicht unterstützt.

Bitte laden Sie die neueste Version herunter: %1</translation>
    </message>
    <message>
        <source>Cannot open this document because the content of this document has expired.</source>
        <translation>Dieses Dokument kann nicht geöffnet werden, weil sein Inhalt abgelaufen ist.</translation>
    </message>
    <message>
        <source>Tesmera Reader</source>
        <translation>Tesmera Reader</translation>
    </message>
    <message>
        <source>Click Ok when you have finished viewing the document, so that temporary files may be deleted</source>
        <translation>Wählen Sie „Löschen“, sobald Sie das Dokument nicht mehr brauchen, damit die temporären Dateien gelöscht werden.</translation>
    </message>
    <message>
        <source>Open Encrypted Document</source>
        <translation>Verschlüsseltes Dokument öffnen</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Opening your document.

Please wait...</source>
        <translation>Ihr Dokument wird geöffnet.

Bitte warten …</translation>
    </message>
    <message>
        <source>Not enough memory available</source>
        <translation>Nicht genügend Arbeitsspeicher verfügbar</translation>
    </message>
</context>
<context>
    <name>GuiOptions</name>
    <message>
        <source>Invalid parameter [%1]</source>
        <translation>Ungültiger Parameter [%1]</translation>
    </message>
    <message>
        <source>Usage: tesmera-reader [-outdir=&lt;folder&gt;] [-keep] [&lt;document&gt;]
       tesmera-reader -install | -uninstall | --help

Opens a Tesmera encrypted document: asks for its user name and password,
extracts it and opens the first file it holds.

  -outdir=&lt;folder&gt;  extract into this folder (kept) instead of a private one
  -keep             do not offer to delete the extracted files
  -install          register the document type and this program for the
                    current user (no window needed)
  -uninstall        remove what -install registered
  -help, --help, -h print this text
</source>
        <translation>Aufruf: tesmera-reader [-outdir=&lt;Ordner&gt;] [-keep] [&lt;Dokument&gt;]
        tesmera-reader -install | -uninstall | --help

Öffnet ein verschlüsseltes Tesmera-Dokument: fragt nach Benutzername und
Passwort, entpackt es und öffnet die erste Datei darin.

  -outdir=&lt;Ordner&gt;  in diesen Ordner entpacken (er bleibt) statt in einen privaten
  -keep             nicht anbieten, die entpackten Dateien zu löschen
  -install          den Dokumenttyp und dieses Programm für den aktuellen
                    Benutzer anmelden (ohne Fenster)
  -uninstall        entfernen, was -install angemeldet hat
  -help, --help, -h diesen Text ausgeben
</translation>
    </message>
</context>
<context>
    <name>Link</name>
    <message>
        <source>Opens %1 in the web browser</source>
        <translation>Öffnet %1 im Webbrowser</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>StartUp</name>
    <message>
        <source>tesmera-reader: could not write under %1</source>
        <translation>tesmera-reader: Schreiben unter %1 nicht möglich</translation>
    </message>
    <message>
        <source>Removed:</source>
        <translation>Entfernt:</translation>
    </message>
    <message>
        <source>tesmera-reader: could not remove every file under %1</source>
        <translation>tesmera-reader: Nicht alle Dateien unter %1 konnten entfernt werden</translation>
    </message>
    <message>
        <source>Tesmera Reader is not installed under %1: nothing to remove</source>
        <translation>Tesmera Reader ist unter %1 nicht installiert: nichts zu entfernen</translation>
    </message>
    <message>
        <source>tesmera-reader: cannot show a window: no display was found (DISPLAY and WAYLAND_DISPLAY are not set, or the display named cannot be reached). tesmera-readerc opens documents on a terminal.</source>
        <translation>tesmera-reader: Kein Fenster möglich: Es wurde keine Anzeige gefunden (DISPLAY und WAYLAND_DISPLAY sind nicht gesetzt, oder die genannte Anzeige ist nicht erreichbar). tesmera-readerc öffnet Dokumente im Terminal.</translation>
    </message>
</context>
<context>
    <name>WindowTitle</name>
    <message>
        <source>%1 — %2</source>
        <translation>%1 — %2</translation>
    </message>
</context>
<context>
    <name>gui::BusyDialog</name>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Stops opening the document</source>
        <translation>Bricht das Öffnen des Dokuments ab</translation>
    </message>
    <message>
        <source>%1 % — Opening %2</source>
        <translation>%1 % — %2 wird geöffnet</translation>
    </message>
    <message>
        <source>Opening %1</source>
        <translation>%1 wird geöffnet</translation>
    </message>
    <message>
        <source>%p %</source>
        <translation>%p %</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message numerus="yes">
        <source>about %n second(s) left</source>
        <translation>
            <numerusform>noch etwa %n Sekunde</numerusform>
            <numerusform>noch etwa %n Sekunden</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>about %n minute(s) left</source>
        <translation>
            <numerusform>noch etwa %n Minute</numerusform>
            <numerusform>noch etwa %n Minuten</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>gui::CredentialDialog</name>
    <message>
        <source>Locked document</source>
        <translation>Gesperrtes Dokument</translation>
    </message>
    <message>
        <source>&amp;Username</source>
        <translation>&amp;Benutzername</translation>
    </message>
    <message>
        <source>&amp;Password</source>
        <translation>&amp;Passwort</translation>
    </message>
    <message>
        <source>Ctrl+H shows or hides the password</source>
        <translation>Strg+H zeigt oder verbirgt das Passwort</translation>
    </message>
    <message>
        <source>Caps Lock is on</source>
        <translation>Die Feststelltaste ist aktiv</translation>
    </message>
    <message>
        <source>Hide password (Ctrl+H)</source>
        <translation>Passwort verbergen (Strg+H)</translation>
    </message>
    <message>
        <source>Show password (Ctrl+H)</source>
        <translation>Passwort anzeigen (Strg+H)</translation>
    </message>
</context>
<context>
    <name>gui::FilesDialog</name>
    <message>
        <source>&amp;Extracted files:</source>
        <translation>&amp;Entpackte Dateien:</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Extracted files</source>
        <translation>Entpackte Dateien</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>Ö&amp;ffnen</translation>
    </message>
    <message>
        <source>Opens the selected file</source>
        <translation>Öffnet die gewählte Datei</translation>
    </message>
    <message>
        <source>Open &amp;folder</source>
        <translation>&amp;Ordner öffnen</translation>
    </message>
    <message>
        <source>Shows the files in the file manager</source>
        <translation>Zeigt die Dateien in der Dateiverwaltung</translation>
    </message>
    <message>
        <source>&amp;Save a copy…</source>
        <translation>Kopie &amp;speichern …</translation>
    </message>
    <message>
        <source>Copies the selected file to a place you choose</source>
        <translation>Kopiert die gewählte Datei an einen Ort Ihrer Wahl</translation>
    </message>
    <message>
        <source>Keep leaves the files in %1</source>
        <translation>„Behalten“ lässt die Dateien in %1</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>Deletes the extracted files and their folder</source>
        <translation>Löscht die entpackten Dateien und ihren Ordner</translation>
    </message>
    <message>
        <source>&amp;Keep</source>
        <translation>&amp;Behalten</translation>
    </message>
    <message>
        <source>Save a Copy</source>
        <translation>Kopie speichern</translation>
    </message>
    <message>
        <source>The copy could not be saved as %1</source>
        <translation>Die Kopie konnte nicht als %1 gespeichert werden</translation>
    </message>
</context>
<context>
    <name>gui::MessageDialog</name>
    <message>
        <source>Cause: %1</source>
        <translation>Ursache: %1</translation>
    </message>
</context>
<context>
    <name>gui::OpenFlow</name>
    <message>
        <source>No program (xdg-open) was found to open the extracted files. They are in %1</source>
        <translation>Es wurde kein Programm (xdg-open) gefunden, das die entpackten Dateien öffnet. Sie liegen in %1</translation>
    </message>
    <message>
        <source>The program %1, which reads the documents, was not found beside this program or in PATH.</source>
        <translation>Das Programm %1, das die Dokumente liest, wurde weder neben diesem Programm noch im PATH gefunden.</translation>
    </message>
    <message numerus="yes">
        <source>… and %n more</source>
        <translation>
            <numerusform>… und %n weitere</numerusform>
            <numerusform>… und %n weitere</numerusform>
        </translation>
    </message>
    <message>
        <source>These extracted files could not be deleted:
%1</source>
        <translation>Diese entpackten Dateien konnten nicht gelöscht werden:
%1</translation>
    </message>
    <message>
        <source>The files cannot be extracted into %1: %2</source>
        <translation>Die Dateien können nicht nach %1 entpackt werden: %2</translation>
    </message>
    <message>
        <source>This document&apos;s texts could not be read: one of them is too long, or holds a line that reads as the start of another text.</source>
        <translation>Die Texte dieses Dokuments konnten nicht gelesen werden: Einer ist zu lang oder enthält eine Zeile, die wie der Anfang eines anderen Textes aussieht.</translation>
    </message>
    <message>
        <source>The document was decoded, but no file came out of it.</source>
        <translation>Das Dokument wurde entschlüsselt, aber es enthielt keine Datei.</translation>
    </message>
    <message>
        <source>it was ended by a signal</source>
        <translation>es wurde durch ein Signal beendet</translation>
    </message>
    <message>
        <source>it ended with status %1</source>
        <translation>es endete mit Status %1</translation>
    </message>
    <message>
        <source>%1 could not open %2 (%3). The extracted files are in %4</source>
        <translation>%1 konnte %2 nicht öffnen (%3). Die entpackten Dateien liegen in %4</translation>
    </message>
    <message>
        <source>%1 could not be started. The extracted files are in %2</source>
        <translation>%1 konnte nicht gestartet werden. Die entpackten Dateien liegen in %2</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Tesmera documents (*.emdf);;All files (*)</source>
        <translation>Tesmera-Dokumente (*.emdf);;Alle Dateien (*)</translation>
    </message>
</context>
</TS>
